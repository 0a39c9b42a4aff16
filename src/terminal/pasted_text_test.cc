#include "terminal/pasted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConvertLineBreaks, EachKindOfBreakIsOneBreak) {
  struct {
    std::string pasted;
    std::string as_lines;  // kLineFeed
    std::string one_line;  // kSpace
  } cases[] = {
      {"", "", ""},
      {"no break", "no break", "no break"},
      {"first line\r\nsecond line\r\nthird line\r\n", "first line\nsecond line\nthird line\n",
       "first line second line third line "},
      {"a\rb\nc\r\nd", "a\nb\nc\nd", "a b c d"},
      {"a\r\r\nb", "a\n\nb", "a  b"},  // CR, then CR LF: two breaks
      {"a\n\rb", "a\n\nb", "a  b"},    // LF CR is two, not one
      {"\r\n\r\n", "\n\n", "  "},
      {"\r", "\n", " "},
      {"段落一\r\n段落二", "段落一\n段落二", "段落一 段落二"},
      // Nothing else changes: tabs, other controls, bytes that are not UTF-8.
      {"a\tb\x1b[31m\xff\x0b", "a\tb\x1b[31m\xff\x0b", "a\tb\x1b[31m\xff\x0b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertLineBreaks(c.pasted, PastedLineBreaks::kLineFeed), c.as_lines)
        << testing::PrintToString(c.pasted);
    EXPECT_EQ(ConvertLineBreaks(c.pasted, PastedLineBreaks::kSpace), c.one_line)
        << testing::PrintToString(c.pasted);
  }
}

}  // namespace
