#include "cli/comment_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string kPlainCommitFile =
    "\n# Please enter the commit message for your changes. Lines starting\n"
    "# with '#' will be ignored, and an empty message aborts the commit.\n";

TEST(CommentStringFrom, TheLastSettingWins) {
  struct {
    std::string config;
    std::string expected;
  } cases[] = {
      {"", "#"},
      {"core.commentchar\n;\0"s, ";"},
      {"core.commentstring\n//\0"s, "//"},
      {"core.commentchar\n;\0core.commentstring\n%%\0"s, "%%"},
      {"core.commentstring\n%%\0core.commentchar\n;\0"s, ";"},
      {"core.commentchar\n;\0core.commentchar\0"s, ";"},  // a key with no value
      {"core.commentchar\n\0"s, "#"},
      {"core.commentchar\nauto\0"s, "#"},
      {"core.commentchar\n;"s, ";"},  // the last entry without its NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommentStringFrom(c.config, kPlainCommitFile), c.expected) << c.config;
  }
}

TEST(AutoCommentString, TheCharacterOfGitsCommentBlock) {
  struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {kPlainCommitFile, "#"},
      {"\n; Please enter the commit message\n; more\n", ";"},
      {"\nSigned-off-by: A <a@b>\n@ Please enter\n", "@"},
      {"", "#"},
      {"no comment block at all\n", "#"},
      {"\n! Please\n# ------------------------ >8 ------------------------\n@@ -1 +1 @@\n", "!"},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoCommentString(c.file), c.expected) << c.file;
}

}  // namespace
