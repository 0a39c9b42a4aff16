#include "terminal/terminal_reports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalReports, TakesTheCursorReportOutOfTheInput) {
  struct {
    std::string input;
    int row, col;
    std::string rest;
  } cases[] = {
      {"\x1b[5;3R", 5, 3, ""},
      {"ab\x1b[12;2Rcd\r", 12, 2, "abcd\r"},
      // Keys before and after it, escape sequences among them, stay in order.
      {"\x1b[1;5D\x1b[D\x1b[40;3R\x1b[3~x", 40, 3, "\x1b[1;5D\x1b[D\x1b[3~x"},
      // Only the first of two.
      {"\x1b[1;2R\x1b[1;7R", 1, 2, "\x1b[1;7R"},
      // No report, or not a whole one yet: nothing is taken.
      {"\x1b[5;3", 0, 0, "\x1b[5;3"},
      {"\x1b[;3R", 0, 0, "\x1b[;3R"},
      {"\x1b[5R", 0, 0, "\x1b[5R"},
      {"\x1b[?2027;2$y", 0, 0, "\x1b[?2027;2$y"},
      {"typed", 0, 0, "typed"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    CursorReport report = TakeCursorReport(&input);
    EXPECT_EQ(report.row, c.row) << testing::PrintToString(c.input);
    EXPECT_EQ(report.col, c.col) << testing::PrintToString(c.input);
    EXPECT_EQ(input, c.rest) << testing::PrintToString(c.input);
  }
}

TEST(TerminalReports, TakesTheReportOfOneModeOutOfTheInput) {
  struct {
    std::string input;
    int value;
    std::string rest;
  } cases[] = {
      {"\x1b[?2027;2$y", 2, ""},
      {"a\x1b[?2027;0$y\x1b[1;3Rb", 0, "a\x1b[1;3Rb"},
      // Another mode's report, or one cut short, stays.
      {"\x1b[?2004;1$y", -1, "\x1b[?2004;1$y"},
      {"\x1b[?2027;2$", -1, "\x1b[?2027;2$"},
      {"\x1b[?20271;2$y", -1, "\x1b[?20271;2$y"},
      {"\x1b[2027;2$y", -1, "\x1b[2027;2$y"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    EXPECT_EQ(TakeModeReport(&input, 2027), c.value) << testing::PrintToString(c.input);
    EXPECT_EQ(input, c.rest) << testing::PrintToString(c.input);
  }
}

TEST(TerminalReports, TakesTheKindOfTerminalOutOfTheInput) {
  struct {
    std::string input;
    int kind, version;
    std::string rest;
  } cases[] = {
      {"\x1b[>84;0;0c", 84, 0, ""},  // tmux 3.3a
      // kitty 0.26.5, before the cursor report asked after it, keys around.
      {"a\x1b[>1;4000;26c\x1b[3;5Rb", 1, 4000, "a\x1b[3;5Rb"},
      {"\x1b[>0;1700;1c", 0, 1700, ""},  // alacritty 0.11
      {"\x1b[>41;379c", 41, 379, ""},
      {"\x1b[>0c", 0, -1, ""},
      // Cut short, or not this answer: nothing is taken.
      {"\x1b[>84;0;0", -1, -2, "\x1b[>84;0;0"},
      {"\x1b[>c", -1, -2, "\x1b[>c"},
      {"\x1b[?62;22c", -1, -2, "\x1b[?62;22c"},
      {"\x1b[>84;0;0x", -1, -2, "\x1b[>84;0;0x"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    int version = -2;
    EXPECT_EQ(TakeTerminalKind(&input, &version), c.kind) << testing::PrintToString(c.input);
    EXPECT_EQ(version, c.version) << testing::PrintToString(c.input);
    EXPECT_EQ(input, c.rest) << testing::PrintToString(c.input);
  }
}

}  // namespace

TEST(TerminalReports, TakesTheKeyboardAnswersOutOfTheInput) {
  struct {
    const char* input;
    int flags;
    bool attributes;
    const char* left;
  } cases[] = {
      {"\x1b[?1u\x1b[?62;22c", 1, true, ""},
      {"a\x1b[?0ub\x1b[?6cc", 0, true, "abc"},
      {"\x1b[?62;22c", -1, true, ""},                 // the attributes alone: no kitty protocol
      {"\x1b[?u\x1b[c", -1, false, "\x1b[?u\x1b[c"},  // no numbers: not answers
      {"\x1b[12;40R\x1b[?1", -1, false, "\x1b[12;40R\x1b[?1"},
  };
  for (const auto& c : cases) {
    std::string input = c.input;
    EXPECT_EQ(TakeKittyFlagsReport(&input), c.flags) << testing::PrintToString(c.input);
    EXPECT_EQ(TakeDeviceAttributesReport(&input), c.attributes) << testing::PrintToString(c.input);
    EXPECT_EQ(input, c.left) << testing::PrintToString(c.input);
  }
}
