#include "questionnaire/scope_history.h"

#include <gtest/gtest.h>

namespace {

TEST(ScopeOfHeader, TakesTheScopeOfTheLayoutAndNothingElse) {
  struct {
    std::string header;
    std::optional<std::string> scope;
  } cases[] = {
      {"feat(parser): handle empty input", "parser"},
      {"fix(界面): 修复", "界面"},
      {"Chore(ci): x", "ci"},
      {"fix(a b): c", "a b"},
      {"fix(a(b)): c", "a(b)"},  // up to the first "):"
      {"fix(x):", "x"},
      // A breaking change's mark after the scope.
      {"chore(dep)!: drop the old API", "dep"},
      {"feat(界面)!: 新", "界面"},
      {"fix(a)!b): c", "a)!b"},  // "!" without its colon is part of the scope
      {"fix(a)!:(b): c", "a"},   // the first end of a scope counts
      {"fix(x)!!: two marks", std::nullopt},
      {"fix(x)! : space", std::nullopt},
      {"fix()!: empty", std::nullopt},
      {"refactor(x)(y): z", "x)(y"},
      {"fix(): empty", std::nullopt},
      {"fix( ): blank", std::nullopt},
      {"fix: no scope", std::nullopt},
      {"feat!(x): bang", std::nullopt},  // a name of letters only
      {"feat2(x): digit", std::nullopt},
      {"(x): no name", std::nullopt},
      {" feat(x): leading space", std::nullopt},
      {"feat(x) : space before the colon", std::nullopt},
      {"feat(x", std::nullopt},
      {"Merge branch 'main' of somewhere", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> scope = ScopeOfHeader(c.header);
    EXPECT_EQ(scope ? std::optional<std::string>(*scope) : std::nullopt, c.scope) << c.header;
  }
}

TEST(ScopesOf, DistinctMostRecentFirst) {
  EXPECT_EQ(ScopesOf("fix(ui): c\n"
                     "Merge branch x\n"
                     "feat(core): b\n"
                     "docs(ui): a\n"
                     "feat(界面): z\n"
                     "chore(core): y"),
            (std::vector<std::string>{"ui", "core", "界面"}));
  EXPECT_EQ(ScopesOf(""), std::vector<std::string>{});
  EXPECT_EQ(ScopesOf("\n\nnothing here\n"), std::vector<std::string>{});
}

}  // namespace
