#include "platform/arguments.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// CTest starts this program with the argument below last (CMake's
// cmake/Windows.cmake); Wine hands it over in UTF-16, as Windows would.
const std::string kLast = "提交 — ü";

TEST(ProgramArguments, ComeAsUtf8FromTheWideCommandLine) {
  ProgramArguments arguments(__argc, __argv);
  ASSERT_GE(arguments.argc(), 2);
  EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr);
  EXPECT_EQ(arguments.argv()[arguments.argc() - 1], kLast);
  // What main() itself was given lost the characters the ANSI code page
  // lacks: the reason for taking the wide command line.
  EXPECT_NE(std::string(__argv[__argc - 1]), kLast);
}

}  // namespace
