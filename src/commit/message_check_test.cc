#include "commit/message_check.h"

#include <gtest/gtest.h>

#include <random>

#include "base/white_space.h"
#include "commit/commit_message.h"
#include "commit/message_cleanup.h"

namespace {

using V = MessageVerdict;

// The verdict on a file as the hook reads it under git's defaults.
MessageVerdict Check(std::string_view file_text, bool editor_ran) {
  return CheckMessage(CleanedMessage(file_text, DefaultCleanupRules(editor_ran)));
}

TEST(CheckMessage, AcceptsTheLayout) {
  struct {
    std::string text;
    bool editor_ran;
  } cases[] = {
      {"fix(parser): handle empty input", false},
      {"fix(parser): handle empty input\n\nCloses fix #7", false},
      {"chore(构建): 升级编译器\n\n正文\n\nBREAKING CHANGE: 不兼容\n\nCloses fix #1", false},
      {"feat(a b): x  y", false},                       // white space inside is an answer's own
      {"feat(a): b): c", false},                        // a scope or a subject may hold "): "
      {"feat(): a): b", false},                         // ... even at its start: scope "): a"
      {"feat(a ): b): c", false},                       // scope "a ): b", subject "c"
      {"refactor(x): \xff\xfe bytes", false},           // answers keep bytes that are not UTF-8
      {"perf(x): " + std::string(100000, 'y'), false},  // no length limit
      {"\xEF\xBB\xBF"
       "docs(readme): bom",
       false},
      {"test(crlf): windows\r\n\r\nbody\r\n", false},
      {"style(x): trailing   \t\n\n\n\n", false},
      {"\n\n  \nstyle(x): leading blank lines\n", false},
      {"feat(x): y\n\nbody line\nanother line right after", false},
      // An editor ran: git's comment block and a -v diff do not count.
      {"feat(x): y\n# Please enter the commit message\n#\n# On branch main\n", true},
      {"# a comment first\nfeat(x): y\n", true},
      {"feat(x): y\n\n# ------------------------ >8 ------------------------\n"
       "# Do not modify or remove the line above.\ndiff --git a/f b/f\n+text\n",
       true},
      {"feat(x): y\n# ------------------------ >8 ------------------------\nanything", false},
  };
  for (const auto& c : cases) {
    MessageVerdict verdict = Check(c.text, c.editor_ran);
    EXPECT_EQ(verdict.outcome, V::kAccepted) << c.text << "\nrule " << verdict.rule;
  }
}

TEST(CheckMessage, DoesNotLookAtWhatGitMakesOrRefuses) {
  const char* cases[] = {
      "",
      "\n\n   \n",
      "Merge branch 'topic'",
      "Merge remote-tracking branch 'origin/main'\n\n# Conflicts:\n#\tf\n",
      "Revert \"feat(x): y\"\n\nThis reverts commit 0123abc.",
      "Reapply \"Revert \\\"feat(x): y\\\"\"",
      "fixup! feat(x): y",
      "squash! whatever it was",
      "amend! feat(x): y\n\nfeat(x): better",
  };
  for (const char* text : cases) EXPECT_EQ(Check(text, false).outcome, V::kNotLookedAt) << text;
  // Comments only: git refuses the empty message itself.
  EXPECT_EQ(Check("\n# Please enter the commit message\n#\n", true).outcome, V::kNotLookedAt);
  // Only the exact forms: a lower-case merge or a revert without its quote is checked.
  EXPECT_EQ(Check("merge branch 'x'", false).outcome, V::kRejected);
  EXPECT_EQ(Check("Revert feat(x): y", false).outcome, V::kRejected);
  EXPECT_EQ(Check("fixup!feat(x): y", false).outcome, V::kRejected);
}

TEST(CheckMessage, NamesTheFirstBrokenRuleAndTheHints) {
  struct {
    std::string text;
    bool editor_ran;
    V::Rule rule;
    size_t offset;
    std::vector<V::Hint> hints;
    std::string_view nearest = "";
  } cases[] = {
      {"Feat(x): y", false, V::kType, 0, {V::kTypeCase}, "feat"},
      {"FIX(x): y", false, V::kType, 0, {V::kTypeCase}, "fix"},
      {"feature(x): y", false, V::kType, 0, {V::kTypeUnknown}, "feat"},
      {"fixx(x): y", false, V::kType, 0, {V::kTypeUnknown}, "fix"},
      {"tests(x): y", false, V::kType, 0, {V::kTypeUnknown}, "test"},
      {"Update the README", false, V::kType, 0, {V::kTypeUnknown}, ""},
      {"修复(x): y", false, V::kType, 0, {V::kTypeUnknown}, ""},
      {"(x): y", false, V::kType, 0, {V::kTypeUnknown}, ""},
      {" feat(x): y", false, V::kSpaceAtStart, 0, {}},
      {"\xE3\x80\x80"
       "feat(x): y",
       false,
       V::kSpaceAtStart,
       0,
       {}},  // U+3000
      {"feat: y", false, V::kOpenParen, 4, {V::kNoScope}},
      {"feat:y", false, V::kOpenParen, 4, {V::kNoScope, V::kNoSpaceAfterColon}},
      {"feat", false, V::kOpenParen, 4, {}},
      {"feat!: y", false, V::kOpenParen, 4, {V::kNoScope, V::kBang}},
      {"feat(x)!: y", false, V::kColonSpace, 7, {V::kBang}},
      {"feat（x）：y", false, V::kOpenParen, 4, {V::kFullWidthParen, V::kFullWidthColon}},
      {"feat(x)：y", false, V::kColonSpace, 7, {V::kFullWidthColon}},
      {"feat(x）: y", false, V::kColonSpace, 6, {V::kFullWidthParen}},
      {"feat(x):y", false, V::kColonSpace, 8, {V::kNoSpaceAfterColon}},
      {"feat(x) : y", false, V::kColonSpace, 7, {}},
      {"feat(x", false, V::kColonSpace, 6, {}},
      {"feat(x)", false, V::kColonSpace, 7, {}},
      {"feat(): y", false, V::kEmptyScope, 5, {V::kScopeEmpty}},
      {"feat()", false, V::kEmptyScope, 5, {V::kScopeEmpty}},
      {"feat( x): y", false, V::kSpaceInScope, 5, {}},
      {"feat(x ): y", false, V::kSpaceInScope, 6, {}},
      {"feat(x): ", false, V::kEmptySubject, 8, {V::kSubjectEmpty}},  // git drops the space
      {"feat(x): \xE3\x80\x80", false, V::kEmptySubject, 9, {V::kSubjectEmpty}},
      {"feat(x):  y", false, V::kSpaceInSubject, 9, {}},
      {"feat(x): y\xE3\x80\x80", false, V::kSpaceInSubject, 10, {}},
      {"feat(x): y\f", false, V::kSpaceInSubject, 10, {}},  // git keeps a form feed
      {"feat(x): y\nsecond line", false, V::kSecondLine, 0, {V::kSecondLineText}},
      {"feat(x): y\n\xE3\x80\x80\n", false, V::kSecondLine, 0, {V::kSecondLineText}},
      // Without an editor git keeps a line that begins with "#".
      {"feat(x): y\n#123", false, V::kSecondLine, 0, {V::kSecondLineText}},
      {"#123 fixed", false, V::kType, 0, {V::kTypeUnknown}, ""},
      // Saved in GBK: "修复（解析）：" is no UTF-8 and has no ASCII marks.
      {"\xD0\xDE\xB8\xB4\xA3\xA8x\xA3\xA9\xA3\xBA y",
       false,
       V::kType,
       0,
       {V::kTypeUnknown, V::kNotUtf8},
       ""},
      {"Feat(x): \xff", false, V::kType, 0, {V::kTypeCase, V::kNotUtf8}, "feat"},
      // Full-width marks in the subject are the subject's own.
      {"Feat(x): 修复（临时）", false, V::kType, 0, {V::kTypeCase}, "feat"},
  };
  for (const auto& c : cases) {
    MessageVerdict verdict = Check(c.text, c.editor_ran);
    EXPECT_EQ(verdict.outcome, V::kRejected) << c.text;
    EXPECT_EQ(verdict.rule, c.rule) << c.text;
    EXPECT_EQ(verdict.offset, c.offset) << c.text;
    EXPECT_EQ(verdict.hints, c.hints) << c.text;
    EXPECT_EQ(verdict.nearest_type ? verdict.nearest_type->Name : "", c.nearest) << c.text;
  }
}

TEST(CheckMessage, MarksWhereTheTypeAsWrittenEnds) {
  // The report names the type as written by this place alone.
  struct {
    std::string_view text;
    size_t end;
  } cases[] = {
      {"feature(x): y", 7}, {"Update the README", 6},
      {"fixx\tit", 4},      {"Feat: y", 4},
      {"Fix!: y", 3},       {"修复（x）：y", 6},  // before the full-width paren
      {"修复：y", 6},                             // before the full-width colon
      {"(x): y", 0},        {"Merged", 6},        // no mark at all: the whole header
  };
  for (const auto& c : cases) {
    MessageVerdict verdict = Check(c.text, false);
    ASSERT_EQ(verdict.rule, V::kType) << c.text;
    EXPECT_EQ(verdict.written_type_end, c.end) << c.text;
  }
}

// Answers as the dialogue gives them: any bytes but a line feed, trimmed,
// the required ones non-empty; optional ones absent or non-empty, and here
// allowed to span lines too, as a message written elsewhere could.
class AnswerMaker {
 public:
  explicit AnswerMaker(uint32_t seed) : random_(seed) {}

  std::string Text(bool multi_line) {
    static constexpr std::string_view kScissors =
        "# ------------------------ >8 ------------------------";
    static const std::string_view kPieces[] = {"a",
                                               "Z",
                                               "9",
                                               " ",
                                               "\t",
                                               "(",
                                               ")",
                                               "): ",
                                               ":",
                                               "!",
                                               "#",
                                               "# ",
                                               "\r",
                                               "\r\n",
                                               "\xE3\x80\x80",
                                               "\xEF\xBC\x9A",
                                               "\xEF\xBC\x88",
                                               "\xff",
                                               "\xC3",
                                               "\xE4\xB8",
                                               "\x01",
                                               "\x7f",
                                               "\xEF\xBB\xBF",
                                               "修复",
                                               "Merge ",
                                               "fixup! ",
                                               kScissors,
                                               "\n",
                                               "\n\n",
                                               "\n#x\n"};
    std::string text;
    size_t pieces = Pick(12);
    for (size_t i = 0; i < pieces; ++i) {
      std::string_view piece = kPieces[Pick(std::size(kPieces))];
      if (!multi_line && piece.find('\n') != std::string_view::npos) continue;
      text += piece;
    }
    TrimSpace(&text);
    return text;
  }
  std::optional<std::string> Optional() {
    std::string text = Text(true);
    if (text.empty()) return std::nullopt;
    return text;
  }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

TEST(CheckMessage, AcceptsEveryMessageTijiaoComposes) {
  AnswerMaker maker(20261216);
  for (int i = 0; i < 20000; ++i) {
    CommitAnswers answers;
    answers.Type = &CommitTypes[maker.Pick(CommitTypes.size())];
    answers.Scope = maker.Text(false);
    if (answers.Scope.empty()) answers.Scope.push_back('s');
    answers.Subject = maker.Text(false);
    if (answers.Subject.empty()) answers.Subject.push_back('t');
    answers.Body = maker.Optional();
    answers.BreakingChange = maker.Optional();
    answers.Closes = maker.Optional();
    std::string message = GenerateCommit(answers);
    // git commit -F runs no editor; a -e or commit.cleanup=strip would strip.
    for (bool strip : {false, true}) {
      CleanupRules rules;
      rules.strip_comments = strip;
      MessageVerdict verdict = CheckMessage(CleanedMessage(message, rules));
      ASSERT_EQ(verdict.outcome, V::kAccepted) << "strip " << strip << ", rule " << verdict.rule
                                               << " at " << verdict.offset << ", message:\n"
                                               << message;
    }
    // Nor does the check need git's configuration for them.
    ASSERT_FALSE(VerdictNeedsGitConfig(message)) << message;
  }
}

}  // namespace
