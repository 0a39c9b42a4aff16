#include "questionnaire/white_space.h"

#include <gtest/gtest.h>

namespace {

// Every character that counts as white space, as UTF-8.
const char* const kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

TEST(TrimSpace, RemovesEachWhiteSpaceAtBothEnds) {
  for (const char* space : kWhiteSpace) {
    std::string s = space;
    EXPECT_EQ(TrimSpace(s + "a" + s + "b" + s), "a" + s + "b") << s;
    EXPECT_EQ(TrimSpace(s + s), "") << s;
  }
}

TEST(TrimSpace, KeepsWhatIsNotWhiteSpace) {
  struct {
    std::string input, trimmed;
  } cases[] = {
      {"", ""},
      {"  a  b  ", "a  b"},
      {"\r\n", ""},
      {"scope\r\n", "scope"},
      {"\u200b x \u200b", "\u200b x \u200b"},  // zero width space is no space
      {"\ufeffx", "\ufeffx"},
      {std::string(" \0 ", 3), std::string("\0", 1)},
      // Bytes that only look like the end of a white-space character.
      {"\x85", "\x85"},
      {"x\xa0", "x\xa0"},
      {"x\x80\x80", "x\x80\x80"},
      {"x\xc3\x80\x80", "x\xc3\x80\x80"},
      {"\xe3\x80", "\xe3\x80"},  // U+3000 cut short
      {"\xc2", "\xc2"},
      // A full white-space sequence after a stray lead byte is still space.
      {"x\xe2\xe3\x80\x80", "x\xe2"},
      {"\xff \xfe", "\xff \xfe"},
      {"\u3000是\u3000", "是"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimSpace(c.input), c.trimmed);
    std::string in_place = c.input;
    TrimSpace(&in_place);
    EXPECT_EQ(in_place, c.trimmed);
  }
}

}  // namespace
