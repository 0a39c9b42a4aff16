#include "platform/arguments.h"

// windows.h first: shellapi.h needs its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/wide.h"

// CommandLineToArgvW splits by the rules the C runtime's startup code uses
// for main(): the same arguments, only not squeezed into the ANSI code page.
ProgramArguments::ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    for (int i = 0; i < count; ++i) owned_.push_back(Utf8(wide[i]));
    LocalFree(wide);
    for (std::string& argument : owned_) pointers_.push_back(argument.data());
  } else {
    pointers_.assign(argv, argv + argc);  // no memory for the copy: the runtime's own
  }
  pointers_.push_back(nullptr);
}
