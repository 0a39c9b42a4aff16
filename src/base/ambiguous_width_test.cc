#include "base/ambiguous_width.h"

#include <gtest/gtest.h>

#include <string>

#include "base/grapheme.h"

namespace {

TEST(AmbiguousWidth, TheCharactersTerminalsDisagreeOn) {
  for (uint32_t code_point : {0x201Cu, 0x201Du, 0x2026u, 0x2014u, 0x00B7u, 0x03B1u, 0x0416u,
                              0x2500u, 0x25CBu, 0x0300u, 0xE000u})
    EXPECT_TRUE(IsAmbiguousWidth(code_point)) << std::hex << code_point;
  for (uint32_t code_point : {0x41u, 0x7Eu, 0x4E2Du, 0xFF0Cu, 0x3001u, 0x1F600u, 0x00A0u + 0x00u})
    EXPECT_FALSE(IsAmbiguousWidth(code_point)) << std::hex << code_point;
}

TEST(AmbiguousWidth, TheFlagWidensThemAndNothingElse) {
  struct {
    uint32_t code_point;
    int narrow, wide;
  } cases[] = {
      {0x201C, 1, 2}, {0x2026, 1, 2}, {0x2014, 1, 2},
      {0x03B1, 1, 2}, {0x0300, 0, 0},  // a combining mark stays on the character before
      {0x4E2D, 2, 2}, {'a', 1, 1},    {0xFF0C, 2, 2},
  };
  for (const auto& c : cases) {
    ambiguous_characters_wide = false;
    EXPECT_EQ(CharWidth(c.code_point), c.narrow) << std::hex << c.code_point;
    ambiguous_characters_wide = true;
    EXPECT_EQ(CharWidth(c.code_point), c.wide) << std::hex << c.code_point;
  }
  ambiguous_characters_wide = false;
}

TEST(AmbiguousWidth, FindsTheFirstAmbiguousCharacter) {
  EXPECT_EQ(FirstAmbiguousCharacter("他说“好的……”"), "“");
  EXPECT_EQ(FirstAmbiguousCharacter("abc\xff\xe2\x80"), "");  // invalid and cut short
  EXPECT_EQ(FirstAmbiguousCharacter("中文，abc"), "");
  EXPECT_EQ(FirstAmbiguousCharacter("x\xe2\x80\xa6"), "…");
}

TEST(AmbiguousWidth, TakesTheCursorReportOutOfTheInput) {
  struct {
    std::string input;
    int col;
    std::string rest;
  } cases[] = {
      {"\x1b[5;3R", 3, ""},
      {"ab\x1b[12;2Rcd\r", 2, "abcd\r"},
      // Keys before and after it, escape sequences among them, stay in order.
      {"\x1b[1;5D\x1b[D\x1b[40;3R\x1b[3~x", 3, "\x1b[1;5D\x1b[D\x1b[3~x"},
      // No report, or not a whole one yet: nothing is taken.
      {"\x1b[5;3", 0, "\x1b[5;3"},
      {"\x1b[;3R", 0, "\x1b[;3R"},
      {"\x1b[5R", 0, "\x1b[5R"},
      {"typed", 0, "typed"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    EXPECT_EQ(TakeCursorReport(&input), c.col) << testing::PrintToString(c.input);
    EXPECT_EQ(input, c.rest) << testing::PrintToString(c.input);
  }
}

}  // namespace
