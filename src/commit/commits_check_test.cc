#include "commit/commits_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fake_git_runner_test_util.h"

namespace {

// A commit id made of |n| in hex, padded to 40 digits.
std::string Id(int n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id(40, '0');
  for (size_t at = id.size(); n > 0; n /= 16) id[--at] = kDigits[n % 16];
  return id;
}

std::string Entry(const std::string& id, const std::string& message) {
  return "commit " + id + "\n" + message + std::string(1, '\0') + "\n";
}

std::vector<std::string> ListArgs(std::vector<std::string> revisions) {
  std::vector<std::string> args = {"--no-replace-objects", "rev-list", "--reverse",
                                   "--encoding=UTF-8", "--format=%B%x00"};
  args.insert(args.end(), revisions.begin(), revisions.end());
  return args;
}

TEST(CheckCommits, JudgesEachMessageByTheCommitMsgRule) {
  FakeGitRunner git;
  git.Expect(ListArgs({Id(9), "--not", "--all"}),
             Exits(0, Entry(Id(1), "feat(parser): add a flag\n\nwhy\n") +
                          Entry(Id(2), "Fix(parser): wrong case\n") +
                          Entry(Id(3), "Merge branch 'old' into main\n") +
                          Entry(Id(4), "fixup! Fix(parser): wrong case\n") +
                          Entry(Id(5), "Revert \"feat(parser): add a flag\"\n") + Entry(Id(6), "") +
                          Entry(Id(7), "docs(readme):no space\n") +
                          Entry(Id(8), "test(x): y\nnot empty\n")));
  CommitsCheck check;
  ASSERT_FALSE(CheckCommits({Id(9), "--not", "--all"}, {}, git, &check));
  EXPECT_TRUE(git.unexpected().empty());
  EXPECT_EQ(check.checked, 8u);
  EXPECT_EQ(check.refused, 3u);
  EXPECT_EQ(check.oldest_refused, Id(2));
  EXPECT_TRUE(check.cut_at.empty());
  // Each refused commit by its short id, then its header and the caret,
  // in the order listed; none of the others.
  EXPECT_EQ(check.shown,
            "提交 " + Id(2).substr(0, 12) +
                ":\n"
                "  Fix(parser): wrong case\n"
                "  ^ 标题应以八种类型之一开头, 区分大小写\n"
                "提示: 类型区分大小写: 应写成“fix”\n"
                "提交 " +
                Id(7).substr(0, 12) +
                ":\n"
                "  docs(readme):no space\n"
                "               ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格\n"
                "提示: 冒号后要有一个空格, 如 fix(parser): handle empty input\n"
                "提交 " +
                Id(8).substr(0, 12) +
                ":\n"
                "  test(x): y\n"
                "  not empty\n"
                "  ^ 第二行应为空行\n"
                "提示: 标题只占一行, 与完整描述之间空一行\n");
}

TEST(CheckCommits, ShowsTwentyInFullAndCountsTheRest) {
  std::string output;
  for (int i = 1; i <= 25; ++i)
    output += Entry(Id(i), i % 5 == 0 ? "feat(x): fine\n" : "bad " + std::to_string(i) + "\n");
  FakeGitRunner git;
  git.Expect(ListArgs({"A..B"}), Exits(0, output));
  CommitsCheck check;
  ASSERT_FALSE(CheckCommits({"A..B"}, {}, git, &check));
  EXPECT_EQ(check.checked, 25u);
  EXPECT_EQ(check.refused, 20u);  // 25 listed, 5 of them fine
  // One more refused commit than can be shown: the 21st is counted only.
  output += Entry(Id(26), "bad 26\n");
  FakeGitRunner more;
  more.Expect(ListArgs({"A..B"}), Exits(0, output));
  CommitsCheck over;
  ASSERT_FALSE(CheckCommits({"A..B"}, {}, more, &over));
  EXPECT_EQ(over.refused, 21u);
  EXPECT_NE(over.shown.find("  bad 24\n"), std::string::npos);
  EXPECT_EQ(over.shown.find("  bad 26\n"), std::string::npos);
  std::string report = RefusedCommitsReport(over, "");
  EXPECT_NE(report.find("另有 1 个提交也不合格式"), std::string::npos) << report;
}

TEST(CheckCommits, ACommitAtAShallowBoundaryCutsTheRange) {
  FakeGitRunner git;
  git.Expect(ListArgs({"A..B"}),
             Exits(0, Entry(Id(1), "feat(x): y\n") + Entry(Id(2), "fix(x): z\n")));
  CommitsCheck check;
  ASSERT_FALSE(CheckCommits({"A..B"}, {Id(2), Id(7)}, git, &check));
  EXPECT_EQ(check.cut_at, Id(2));
  EXPECT_EQ(check.refused, 0u);
}

TEST(CheckCommits, AGitThatFailsIsAFailureNeverAPass) {
  struct {
    const char* what;
    FakeGitReply reply;
    const char* said;  // in the failure's text
  } cases[] = {
      {"bad revision", Exits(128, "", "fatal: bad revision 'nope'\n"),
       "fatal: bad revision 'nope'"},
      // What it listed before it failed is no verdict on the rest.
      {"failed midway", Exits(128, Entry(Id(1), "feat(x): y\n"), "fatal: bad object\n"),
       "fatal: bad object"},
      {"killed", FakeGitReply{"", "", ChildEnd{false, 9}, std::nullopt}, "signal 9"},
      {"cannot start", CannotStart("exec: \"git\": executable file not found in $PATH"),
       "executable file not found"},
      {"output not rev-list's", Exits(0, "commit nonsense\n"), "git rev-list"},
      {"output cut short", Exits(0, "commit " + Id(1) + "\nfeat"), "ended inside"},
  };
  for (auto& c : cases) {
    FakeGitRunner git;
    git.Expect(ListArgs({"A..B"}), c.reply);
    CommitsCheck check;
    MaybeFailure failure = CheckCommits({"A..B"}, {}, git, &check);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_NE(failure->text.find(c.said), std::string::npos) << c.what << ": " << failure->text;
  }
}

TEST(RefusedCommitsReport, SaysHowManyWhichAndHowToFixThem) {
  CommitsCheck check;
  check.checked = 3;
  check.refused = 2;
  check.oldest_refused = Id(0xabc);
  check.shown = "提交 000000000000:\n  bad\n";
  std::string push = RefusedCommitsReport(check, "");
  EXPECT_TRUE(
      push.starts_with("tijiao: 2 commits not in the layout type(scope): subject, push refused\n"
                       "tijiao: 有 2 个提交的提交信息不合格式, 整个推送被拒绝, 仓库没有改变\n"
                       "提交 000000000000:\n  bad\n格式: "))
      << push;
  EXPECT_NE(push.find("git rebase -i 000000000000~1"), std::string::npos) << push;
  EXPECT_NE(push.find("git commit --amend"), std::string::npos);
  // Nothing can skip the server's check: the commit-msg hook's way round
  // it would only mislead here.
  EXPECT_EQ(push.find("--no-verify"), std::string::npos);
  EXPECT_EQ(push.find("另有"), std::string::npos);
  EXPECT_EQ(push.find("--force-with-lease"), std::string::npos);

  check.refused = 1;
  std::string range = RefusedCommitsReport(check, "origin/main..HEAD");
  EXPECT_TRUE(
      range.starts_with("tijiao: 1 commit not in the layout type(scope): subject\n"
                        "tijiao: origin/main..HEAD 中有 1 个提交的提交信息不合格式\n"))
      << range;
  EXPECT_NE(range.find("git push --force-with-lease"), std::string::npos);
  // A range typed with control characters shows none.
  EXPECT_EQ(RefusedCommitsReport(check, "a\x1b]0;x\a..b").find('\x1b'), std::string::npos);
}

}  // namespace
