#include "base/plain_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonPrefix, CountsBytesUpToTheFirstDifference) {
  struct {
    std::string_view a, b;
    size_t common;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 0},
      {"abc", "abd", 2},
      {"abc", "abcdef", 3},
      {"abcdef", "abc", 3},
      {"x", "y", 0},
      // A difference inside a UTF-8 sequence: the bytes before it count.
      {"\xe4\xb8\x80", "\xe4\xb8\x81", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CommonPrefix(c.a, c.b), c.common) << c.a << " " << c.b;
}

TEST(AsciiCase, OnlyAsciiCapitalsChange) {
  EXPECT_EQ(AsciiLowered("FeAT-Z@[`{"), "feat-z@[`{");
  // Bytes of UTF-8 (here a full-width capital A) are left alone.
  EXPECT_EQ(AsciiLowered("\xef\xbc\xa1"), "\xef\xbc\xa1");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Auto", "aUTO"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("auto", "autos"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ by 0x20 too
}

TEST(SplitLines, EachLineWithoutItsLineFeed) {
  using Lines = std::vector<std::string_view>;
  struct {
    std::string_view text;
    Lines lines;
  } cases[] = {
      {"", {}},           {"\n", {""}},         {"a", {"a"}},
      {"a\n", {"a"}},     {"a\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n", {"a\r"}},  // a CR is the line's own
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

}  // namespace
