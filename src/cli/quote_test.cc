#include "cli/quote.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
  std::string input;
  std::string quoted;
};

TEST(Quote, EscapesWhatCannotBeShown) {
  const QuoteCase cases[] = {
      {"yes", "\"yes\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\x00\\x01\\x1f\\x7f\""},
      {"\xff\x01", "\"\\xff\\x01\""},
      {"a b~", "\"a b~\""},
      {"是", "\"是\""},
      {"\U0001F600", "\"\U0001F600\""},
      {"\u200b", "\"\\u200b\""},          // zero width space: a format character
      {"\ufeff", "\"\\ufeff\""},          // byte order mark
      {"\u00a0", "\"\\u00a0\""},          // no-break space
      {"\u3000", "\"\\u3000\""},          // ideographic space
      {"\u0085", "\"\\u0085\""},          // C1 control
      {"\ue000", "\"\\ue000\""},          // private use
      {"\U000E0001", "\"\\U000e0001\""},  // language tag
      {"\U0010FFFF", "\"\\U0010ffff\""},  // noncharacter, unassigned
      {"\u0378", "\"\\u0378\""},          // unassigned in Greek
      {"e\u0301", "\"e\u0301\""},         // combining mark
      {"¥€", "\"¥€\""},
      // Not UTF-8: each bad byte alone.
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                    // overlong '/'
      {"\xe0\x80\xaf", "\"\\xe0\\x80\\xaf\""},           // overlong, three bytes
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},           // surrogate U+D800
      {"\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},  // above U+10FFFF
      {"\xe6\x98", "\"\\xe6\\x98\""},                    // cut short
      {"\xe6\x98x", "\"\\xe6\\x98x\""},                  // cut short, then ASCII
      {"\x80是", "\"\\x80是\""},                         // stray continuation byte
      {"\xf8\x88\x80\x80\x80", "\"\\xf8\\x88\\x80\\x80\\x80\""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(Quote(c.input), c.quoted) << c.quoted;
  }
}

TEST(IsPrintable, FollowsCategories) {
  struct {
    uint32_t cp;
    bool printable;
  } cases[] = {
      {' ', true},    {'~', true},     {0x1F, false},    {0x7F, false},     {0xA0, false},
      {0xA1, true},   {0xAD, false},   {0x4E00, true},   {0x2028, false},   {0xD800, false},
      {0xFFFD, true}, {0x1F600, true}, {0xF0000, false}, {0x10FFFF, false}, {0x110000, false},
  };
  for (auto c : cases) EXPECT_EQ(IsPrintable(c.cp), c.printable) << std::hex << c.cp;
}

}  // namespace
