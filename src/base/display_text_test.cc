#include "base/display_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SanitizeForDisplay, ReplacesWhatATerminalWouldActOn) {
  const std::string kMark = "\xEF\xBF\xBD";
  struct {
    std::string text, shown;
  } cases[] = {
      {"", ""},
      {"fix(parser): 处理空输入", "fix(parser): 处理空输入"},
      {"a\tb\nc\rd", "a" + kMark + "b" + kMark + "c" + kMark + "d"},
      {"\x1b[31mred", kMark + "[31mred"},  // no escape sequence reaches the terminal
      {"del\x7f", "del" + kMark},
      {"c1 \xC2\x9B", "c1 " + kMark},      // U+009B, the one-byte CSI
      {"nbsp\xC2\xA0.", "nbsp\xC2\xA0."},  // U+00A0 is printable
      // 修复 in GBK: a stray byte, then U+07B8 by chance, then a stray byte.
      {"gbk \xD0\xDE\xB8\xB4", "gbk " + kMark + "\xDE\xB8" + kMark},
      {"\xff\xfe", kMark + kMark},               // one mark for each stray byte
      {"cut \xE4\xB8", "cut " + kMark + kMark},  // a character cut short
      {"\xED\xA0\x80", kMark + kMark + kMark},   // a surrogate is not UTF-8
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},          // a real U+FFFD stays one mark
      {std::string("nul\0x", 5), "nul" + kMark + "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeForDisplay(c.text), c.shown) << c.text;
}

}  // namespace

namespace {

TEST(SanitizeForDisplay, WhatAHistoryOrAPasteMayHold) {
  const std::string mark = "\xEF\xBF\xBD";
  struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"core", "core"},
      {"界面 🩷 é", "界面 🩷 é"},  // wide, emoji, a precomposed letter: as they are
      {"e\xCC\x81", "e\xCC\x81"},            // a combining mark stays on its letter
      {mark, mark},
      // A colour and a window title from a repository's history: no ESC,
      // no BEL reaches the terminal, the rest of the text stays readable.
      {"a\x1b[31mRED\x1b]0;PWN\x07"
       "b",
       "a" + mark + "[31mRED" + mark + "]0;PWN" + mark + "b"},
      {std::string("x\0y", 3), "x" + mark + "y"},
      {"\t\r\n", mark + mark + mark},
      {"\x7f", mark},  // DEL
      {"\xC2\x9B"
       "31m",
       mark + "31m"},  // C1 CSI as a character: one mark
      {"\xC2\x9D"
       "52;c;QUJD\xC2\x9C",
       mark + "52;c;QUJD" + mark},  // C1 OSC 52 and ST
      {"\x9b"
       "31m",
       mark + "31m"},  // the same as a lone byte
      {"a\xff"
       "b",
       "a" + mark + "b"},
      {"\xe4\xb8", mark + mark},             // a character cut short: per byte
      {"\xed\xa0\x80", mark + mark + mark},  // a surrogate
      {"\xc0\xaf", mark + mark},             // overlong
      {"\xc2\xa0", "\xc2\xa0"},              // U+00A0 is no control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeForDisplay(c.text), c.shown) << testing::PrintToString(c.text);
  }
}

}  // namespace
