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
