#include "commit/rejection_report.h"

#include <gtest/gtest.h>

#include <string>

#include "commit/message_check.h"
#include "commit/message_cleanup.h"

namespace {

TEST(RejectionReport, ShowsTheHeaderTheCaretAndTheWayOn) {
  std::string cleaned = "Feat(x): y\n";
  EXPECT_EQ(RejectionReport(cleaned, CheckMessage(cleaned), "/repo/.git/COMMIT_EDITMSG"),
            "tijiao: commit message not in the layout type(scope): subject\n"
            "tijiao: 提交信息不合格式, 未提交\n"
            "  Feat(x): y\n"
            "  ^ 标题应以八种类型之一开头, 区分大小写\n"
            "提示: 类型区分大小写: 应写成“feat”\n"
            "格式: 类型(影响范围): 简短描述, 第二行空着, 完整描述从第三行开始; 例如\n"
            "  fix(parser): handle empty input\n"
            "类型 (区分大小写): feat fix docs style refactor perf test chore\n"
            "提交信息保存在 /repo/.git/COMMIT_EDITMSG\n"
            "改好后可用 git commit -e -F /repo/.git/COMMIT_EDITMSG 再次提交\n"
            "用 git commit --no-verify 可跳过这项检查\n");
}

// The report's lines from the header (after the two lines that say the
// message is refused) to the caret.
std::string MarkedPart(std::string_view cleaned) {
  std::string report = RejectionReport(cleaned, CheckMessage(cleaned), "");
  size_t begin = report.find('\n', report.find('\n') + 1) + 1;
  size_t caret = report.find('^');
  return report.substr(begin, report.find('\n', caret) - begin);
}

TEST(RejectionReport, PutsTheCaretUnderTheColumn) {
  struct {
    std::string cleaned, marked;
  } cases[] = {
      {"feat(x):y\n",
       "  feat(x):y\n          ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格"},
      // Wide characters take two columns each.
      {"feat(范围)：描述\n",
       "  feat(范围)：描述\n            ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格"},
      // A control character and a stray byte each show as one mark, one column.
      {"feat(a\t\xff"
       "b):y\n",
       "  feat(a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b):y\n"
       "             ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格"},
      {"feat(x): y\nmore\n", "  feat(x): y\n  more\n  ^ 第二行应为空行"},
      // A character of several code points takes the columns it is drawn
      // in: the family and the flag two, the letter with its mark one.
      {"feat(\U0001F468\u200D\U0001F469\u200D\U0001F467 ): x\n",
       "  feat(\U0001F468\u200D\U0001F469\u200D\U0001F467 ): x\n"
       "         ^ 影响范围两端不能有空白"},
      {"feat(\U0001F1E8\U0001F1F3e\u0301 ): x\n",
       "  feat(\U0001F1E8\U0001F1F3e\u0301 ): x\n"
       "          ^ 影响范围两端不能有空白"},
      {"\x1b[2Jfeat(x): y\n",
       "  \xEF\xBF\xBD[2Jfeat(x): y\n  ^ 标题应以八种类型之一开头, 区分大小写"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkedPart(c.cleaned), c.marked) << c.cleaned;
}

TEST(RejectionReport, QuotesAPathTheShellWouldSplit) {
  std::string cleaned = "x\n";
  std::string report = RejectionReport(cleaned, CheckMessage(cleaned), "/my repo/it's/MSG");
  EXPECT_NE(report.find("提交信息保存在 /my repo/it's/MSG\n"), std::string::npos) << report;
  EXPECT_NE(report.find("git commit -e -F '/my repo/it'\\''s/MSG' 再次提交\n"), std::string::npos)
      << report;
  // Without a file to commit from, only the way round the check is given.
  report = RejectionReport(cleaned, CheckMessage(cleaned), "");
  EXPECT_EQ(report.find("提交信息保存在"), std::string::npos);
  EXPECT_EQ(report.find("-e -F"), std::string::npos);
  EXPECT_NE(report.find("用 git commit --no-verify 可跳过这项检查\n"), std::string::npos);
}

TEST(RejectionReport, GivesEveryHintAText) {
  // Each case brings one or more hints; none may come out empty or unnamed.
  const char* cases[] = {"Feat(x): y",   "feature(x): y", "feat:y",   "feat!: y",
                         "feat（x）：y", "feat(): y",     "feat(x):", "feat(x): y\nz",
                         "\xff(x): y",   "(x): y"};
  for (const char* text : cases) {
    std::string cleaned = CleanedMessage(text, CleanupRules());
    MessageVerdict verdict = CheckMessage(cleaned);
    ASSERT_FALSE(verdict.hints.empty()) << text;
    std::string report = RejectionReport(cleaned, verdict, "");
    size_t hints = 0;
    for (size_t at = report.find("提示: "); at != std::string::npos;
         at = report.find("提示: ", at + 1)) {
      EXPECT_NE(report[at + std::string_view("提示: ").size()], '\n') << text;
      ++hints;
    }
    EXPECT_EQ(hints, verdict.hints.size()) << report;
  }
}

}  // namespace
