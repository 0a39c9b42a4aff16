#include "terminal/completion.h"

#include <gtest/gtest.h>

namespace {

// The candidates the loader gives, and how often it was called.
std::vector<std::string> loaded;
int loads = 0;

std::vector<std::string> Load() {
  ++loads;
  return loaded;
}

Completion Make(const Suggestions* suggestions,
                const std::vector<std::string_view>& recalled = {}) {
  loads = 0;
  return Completion(suggestions, recalled);
}

constexpr Suggestions kHistory = {Load, true};
constexpr Suggestions kNames = {Load, false};

// Up |ups| times then Down |downs| times from |typed|; what the line shows
// after each key ("-" when the key changed nothing).
std::vector<std::string> Walk(Completion& completion, std::string typed, int ups, int downs) {
  std::vector<std::string> shown;
  std::string line = std::move(typed);
  for (int i = 0; i < ups + downs; ++i) {
    std::optional<std::string> entry = completion.Step(i < ups, line);
    shown.push_back(entry ? *entry : "-");
    if (entry) line = *entry;
  }
  return shown;
}

TEST(Completion, UpAndDownStepThroughAHistoryAndBackToWhatWasTyped) {
  loaded = {"parser", "cli", "docs"};
  Completion completion = Make(&kHistory);
  EXPECT_EQ(loads, 0);  // nothing is asked for before the first key wants it
  EXPECT_EQ(Walk(completion, "pa", 4, 4),
            (std::vector<std::string>{"parser", "cli", "docs", "-", "cli", "parser", "pa", "-"}));
  EXPECT_EQ(loads, 1);
}

TEST(Completion, TheRecalledAnswerComesFirstAndIsNotShownTwice) {
  loaded = {"cli", "parser", "docs"};
  Completion completion = Make(&kHistory, {"parser"});
  // The first Up needs no candidates: the history is asked for only after.
  ASSERT_EQ(completion.Step(true, "typed"), "parser");
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(Walk(completion, "parser", 3, 4),
            (std::vector<std::string>{"cli", "docs", "-", "cli", "parser", "typed", "-"}));
  EXPECT_EQ(loads, 1);
}

TEST(Completion, SeveralRecalledAnswersComeNewestFirstEachOnceBeforeTheHistory) {
  // Two kept messages of one type and scope, a third with none for it.
  loaded = {"cli", "parser", "docs"};
  Completion completion = Make(&kHistory, {"parser", "", "lexer", "parser"});
  EXPECT_EQ(Walk(completion, "typed", 5, 5),
            (std::vector<std::string>{"parser", "lexer", "cli", "docs", "-", "cli", "lexer",
                                      "parser", "typed", "-"}));
  EXPECT_EQ(loads, 1);
  // Known only later: the same order.
  Completion later = Make(&kHistory);
  later.Recall({"b", "a"});
  EXPECT_EQ(Walk(later, "", 2, 0), (std::vector<std::string>{"b", "a"}));
}

TEST(Completion, ARecalledAnswerIsTheOnlyEntryWhereThereIsNoHistory) {
  for (const Suggestions* suggestions : {static_cast<const Suggestions*>(nullptr), &kNames}) {
    loaded = {"feat", "fix"};
    Completion completion = Make(suggestions, {"多行\n正文"});
    EXPECT_EQ(Walk(completion, "", 2, 2), (std::vector<std::string>{"多行\n正文", "-", "", "-"}));
    EXPECT_EQ(loads, 0);
  }
  // No history and nothing recalled: Up and Down change nothing.
  Completion none = Make(nullptr);
  EXPECT_EQ(Walk(none, "x", 1, 1), (std::vector<std::string>{"-", "-"}));
  EXPECT_FALSE(none.completes());
}

TEST(Completion, TabCompletesTheCommonStartThenListsOnASecondTab) {
  loaded = {"feat", "fix", "docs", "refactor"};
  Completion completion = Make(&kNames, {"feat"});
  EXPECT_TRUE(completion.completes());
  struct {
    std::string text;
    bool again;
    bool matched;
    std::optional<std::string> completed;
    std::vector<std::string> list;
  } cases[] = {
      {"r", false, true, "refactor", {}},
      {"fe", true, true, "feat", {}},
      {"f", false, true, {}, {}},              // "feat" and "fix" share only "f"
      {"f", true, true, {}, {"feat", "fix"}},  // a second Tab lists them
      {"feat", true, true, {}, {}},            // complete already: one match, no list
      {"x", true, false, {}, {}},
      {"", true, true, {}, {"feat", "fix", "docs", "refactor"}},
  };
  for (const auto& c : cases) {
    Completion::TabResult tab = completion.Complete(c.text, c.again);
    EXPECT_EQ(tab.matched, c.matched) << c.text;
    EXPECT_EQ(tab.completed, c.completed) << c.text;
    EXPECT_EQ(tab.list, c.list) << c.text;
  }
  EXPECT_EQ(loads, 1);
}

TEST(CandidateRow, ShowsWhatFitsThenHowManyInAllAndNoControls) {
  std::vector<std::string> matches = {"parser", "cli", "文档"};
  EXPECT_EQ(CandidateRow(matches, 80), "parser  cli  文档");
  // 16 columns: "parser  cli" and the count (" … 共 3 个", 9 wide) do not fit.
  EXPECT_EQ(CandidateRow(matches, 20), "parser … 共 3 个");
  EXPECT_EQ(CandidateRow({"a\x1b]0;title\x07", "b"}, 80).find('\x1b'), std::string::npos);
}

}  // namespace
