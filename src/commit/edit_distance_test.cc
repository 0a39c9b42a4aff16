#include "commit/edit_distance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EditDistance, CountsTheFewestEditsOfBytes) {
  struct {
    std::string_view a, b;
    size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "test", 4},
      {"feat", "feat", 0},
      {"fixx", "fix", 1},        // a deletion
      {"fx", "fix", 1},          // an insertion
      {"docs", "dogs", 1},       // a substitution
      {"feature", "feat", 3},    // the end dropped
      {"ffeat", "feat", 1},      // the first byte dropped
      {"tset", "test", 2},       // a swap is two edits, not one
      {"kitten", "sitting", 3},  // edits of all three kinds
      {"refactor", "perf", 7},   // little in common, lengths apart
      {"abc", "xyz", 3},
      // Bytes, not characters: 复 and 改 differ in all three of theirs.
      {"修复", "修改", 3},
      {"\xff", "", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " -> " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " -> " << c.a;
  }
}

}  // namespace
