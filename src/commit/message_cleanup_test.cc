#include "commit/message_cleanup.h"

#include <gtest/gtest.h>

namespace {

CleanupRules Rules(bool strip, std::string comment = "#") {
  CleanupRules rules;
  rules.strip_comments = strip;
  rules.comment = std::move(comment);
  return rules;
}

TEST(CleanedMessage, LeavesWhatGitWillCommit) {
  const std::string kCut = " ------------------------ >8 ------------------------";
  struct {
    std::string file_text;
    CleanupRules rules;
    std::string cleaned;
  } cases[] = {
      {"", Rules(false), ""},
      {"\n \n\t\n", Rules(false), ""},
      {"a", Rules(false), "a\n"},
      {"\n\na  \t\n\n\n\nb\t \n\n", Rules(false), "a\n\nb\n"},
      // Neither the byte order mark nor CR before LF is part of the text.
      {"\xEF\xBB\xBF"
       "a\r\n\r\nb\r\n",
       Rules(false), "a\n\nb\n"},
      {"a\rb\r\n", Rules(false), "a\rb\n"},                  // a CR elsewhere is the text's
      {"x \xEF\xBB\xBF", Rules(false), "x \xEF\xBB\xBF\n"},  // a BOM later on too
      // git counts space, tab and CR as white space, not form feed or U+3000.
      {"a\f\nb\xE3\x80\x80\n", Rules(false), "a\f\nb\xE3\x80\x80\n"},
      // Comments go only when stripped, wherever they are; blank lines
      // around them then make one.
      {"#1\na\n#2\n\n#3\n\nb\n#4", Rules(true), "a\n\nb\n"},
      {"#1\na\n#2", Rules(false), "#1\na\n#2\n"},
      {" #indented\n", Rules(true), " #indented\n"},  // not at the start: kept
      {"; a\n# b\n", Rules(true, ";"), "# b\n"},
      {"// a\n/ b\n", Rules(true, "//"), "/ b\n"},
      // The scissors line, made of the comment string, ends the message,
      // stripped or not; other lines that look like it do not.
      {"a\n\n#" + kCut + "\n# Do not modify\ndiff --git\n", Rules(true), "a\n"},
      {"a\n#" + kCut + "\r\ndiff\n", Rules(false), "a\n"},
      {"#" + kCut + "\nall below", Rules(false), ""},
      {"a\n;" + kCut + "\nb\n", Rules(false, ";"), "a\n"},
      {"a\n;" + kCut + "\nb\n", Rules(false), "a\n;" + kCut + "\nb\n"},
      {"a\n#" + kCut + " \nb\n", Rules(false), "a\n#" + kCut + "\nb\n"},
      {"a\n #" + kCut + "\nb\n", Rules(false), "a\n #" + kCut + "\nb\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanedMessage(c.file_text, c.rules), c.cleaned)
        << c.file_text << "\nstrip " << c.rules.strip_comments << " comment " << c.rules.comment;
  }
}

TEST(VerdictNeedsGitConfig, OnlyWhenAHeaderLineCouldBeAComment) {
  const std::string kCut = " ------------------------ >8 ------------------------";
  struct {
    std::string file_text;
    bool needed;
  } cases[] = {
      {"", false},
      {"feat(x): y", false},
      {"feat(x): y\n\n# Please enter the commit message\n#\n", false},
      {"\xEF\xBB\xBF\n\n", false},
      {"\n\nfeat(x): y\r\n \r\n#comment\n", false},
      {"Update README\nsecond line", false},  // rejected whatever the comment string
      {"feat(x): y\n# Please enter the commit message\n", true},  // kept, or stripped?
      {"# Please enter the commit message\n", true},
      {"\n#123 fixed\n", true},
      {"\xEF\xBB\xBF#x", true},
      {"feat(x): y\n;" + kCut + "\n", true},
      {"修复(x): y", true},  // a comment string may be any character
      {"feat(x): y\n\xE3\x80\x80", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VerdictNeedsGitConfig(c.file_text), c.needed) << c.file_text;
}

TEST(CleanupRulesFromGitConfig, FollowsGitsSettings) {
  std::string_view none = "";
  struct {
    std::optional<std::string_view> output;
    std::string file_text;
    bool editor_ran;
    bool strip;
    std::string comment;
  } cases[] = {
      {std::nullopt, "", true, true, "#"},
      {std::nullopt, "", false, false, "#"},
      {none, "", true, true, "#"},
      {std::string_view("commit.cleanup\nstrip\0", 21), "", false, true, "#"},
      {std::string_view("commit.cleanup\ndefault\0", 23), "", false, false, "#"},
      {std::string_view("commit.cleanup\ndefault\0", 23), "", true, true, "#"},
      {std::string_view("commit.cleanup\nwhitespace\0", 26), "", true, false, "#"},
      {std::string_view("commit.cleanup\nverbatim\0", 24), "", true, false, "#"},
      {std::string_view("commit.cleanup\nscissors\0", 24), "", true, false, "#"},
      // The one set last wins, of both names.
      {std::string_view("core.commentchar\n;\0core.commentstring\n//\0", 40), "", true, true, "//"},
      {std::string_view("core.commentstring\n//\0core.commentchar\n;\0", 40), "", true, true, ";"},
      {std::string_view("commit.cleanup\nstrip\0commit.cleanup\nwhitespace\0", 46), "", true, false,
       "#"},
      // A key without a value is git's own error; it changes nothing here.
      {std::string_view("core.commentchar\0", 17), "", true, true, "#"},
      // auto: the scissors line's character, else the one that begins git's
      // comment block at the end, else git's own rule on the file.
      {std::string_view("core.commentchar\nAuto\0", 22),
       "#x\n\n; ------------------------ >8 ------------------------\n; y", true, true, ";"},
      {std::string_view("core.commentchar\nauto\0", 22), "feat(x): y\n\n@ Please enter\n", true,
       true, "@"},
      {std::string_view("core.commentchar\nauto\0", 22), "#123\n;x\n", false, false, "@"},
      {std::string_view("core.commentchar\nauto\0", 22), "feat(x): y\n", true, true, "#"},
  };
  for (const auto& c : cases) {
    CleanupRules rules = CleanupRulesFromGitConfig(c.output, c.editor_ran, c.file_text);
    std::string shown = c.output ? std::string(*c.output) : "(none)";
    EXPECT_EQ(rules.strip_comments, c.strip) << shown << " editor " << c.editor_ran;
    EXPECT_EQ(rules.comment, c.comment) << shown << " editor " << c.editor_ran;
  }
}

TEST(HoldsEditorsCommentBlock, GitsBlockInAnyLanguageOrTheScissorsLine) {
  const std::string kCut = " ------------------------ >8 ------------------------";
  struct {
    std::string file_text;
    std::string comment;
    bool held;
  } cases[] = {
      {"\n# Please enter the commit message for your changes. Lines starting\n"
       "# with '#' will be ignored, and an empty message aborts the commit.\n#\n",
       "#", true},
      {"feat(x): y\n\n# 请为您的变更输入提交说明。以 '#' 开始的行将被忽略，而一个空的提交\n", "#",
       true},
      {"\n# 請輸入描述您變更的提交訊息。開頭是「#」\n# 的行皆會忽略。\n", "#", true},
      {"\n# S'ignoraran les línies que comencin amb «#». Un missatge de\n", "#", true},
      {"\n# с „#“, ще бъдат пропуснати\n", "#", true},
      // commit.cleanup=whitespace says they are kept; that is the block too.
      {"\n; Lines starting\n; with ';' will be kept; you may remove them\n", ";", true},
      {"\n// with '//' will be ignored\n", "//", true},
      {"a\n#" + kCut + "\ndiff\n", "#", true},
      // Not the block: -m text, headings, the block in another comment string.
      {"", "#", false},
      {"feat(x): y\n\n#3 相关的正文\n", "#", false},
      {"feat(x): y\n\n## Notes ##\n", "#", false},
      {"# with '##' and #'\n", "#", false},
      {"\n; with '#' will be ignored\n", "#", false},
      {"\n# with '#' will be ignored\n", ";", false},
      {"text with '#' in it\n", "#", false},
      {"a\n;" + kCut + "\n", "#", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HoldsEditorsCommentBlock(c.file_text, c.comment), c.held) << c.file_text;
}

TEST(EditorRan, TheFileDecidesAndGitEditorOnlyWhenGitWroteNoBlock) {
  const std::string kBlock = "\n# with '#' will be ignored, and an empty message aborts\n";
  EXPECT_TRUE(EditorRan(kBlock, "#", false));  // a person's own GIT_EDITOR=:
  EXPECT_TRUE(EditorRan(kBlock, "#", true));
  EXPECT_TRUE(EditorRan("feat(x): y\n", "#", true));    // commit.status=false
  EXPECT_FALSE(EditorRan("feat(x): y\n", "#", false));  // -m, --no-edit
  EXPECT_FALSE(EditorRan("feat(x): y\n#3 body\n", "#", false));
}

TEST(CleanupRulesFromGitConfig, TheBlockInTheFileOutweighsGitEditor) {
  const std::string kBlock = "feat(x): y\n#3\n\n; with ';' will be ignored\n";
  std::string_view auto_comment("core.commentchar\nauto\0", 22);
  std::string_view semicolon("core.commentchar\n;\0", 19);
  std::string_view whitespace("commit.cleanup\nwhitespace\0", 26);
  CleanupRules rules = CleanupRulesFromGitConfig(auto_comment, false, kBlock);
  EXPECT_TRUE(rules.strip_comments);
  EXPECT_EQ(rules.comment, ";");
  rules = CleanupRulesFromGitConfig(semicolon, false, kBlock);
  EXPECT_TRUE(rules.strip_comments);
  rules = CleanupRulesFromGitConfig(std::nullopt, false, kBlock);  // "#": no block in it
  EXPECT_FALSE(rules.strip_comments);
  rules = CleanupRulesFromGitConfig(whitespace, false, kBlock);
  EXPECT_FALSE(rules.strip_comments);
}

}  // namespace
