#include "commit/terminal_safe_text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

constexpr const char* kMark = "\xEF\xBF\xBD";

std::string Safe(std::string_view text, bool* coloured = nullptr) {
  TerminalSafeText filter;
  std::string out;
  filter.Feed(text, &out);
  filter.Finish(&out);
  if (coloured) *coloured = filter.coloured();
  return out;
}

std::string Marked(std::string text) {
  for (size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, kMark);
  return text;
}

TEST(TerminalSafeText, ShowsControlsAsMarksAndKeepsColours) {
  struct {
    std::string in, out;  // "~" in |out| stands for the mark
    bool coloured;
  } cases[] = {
      {"[main 1a2b3c4] fix(解析器): 处理空输入\n 1 file changed\n",
       "[main 1a2b3c4] fix(解析器): 处理空输入\n 1 file changed\n", false},
      {"tab\there\r\n", "tab\there\r\n", false},
      // An OSC title set, a cursor move and a screen clear, BS, a lone CR, NUL.
      {"\x1b]0;pwned\x07x", "~]0;pwned~x", false},
      {"\x1b[2J\x1b[1;1H", "~[2J~[1;1H", false},
      {"ab\b\bcd\rXY\0z"s, "ab~~cd~XY~z", false},
      {"a\x7f", "a~", false},
      // C1 in UTF-8 (CSI, OSC); U+00A0 after the same lead byte stays.
      {"a\xc2\x9b"
       "31m\xc2\x9d"
       "0;t\xc2\xa0",
       "a~31m~0;t\xc2\xa0", false},
      // Colours as git writes them with color.ui=always.
      {"\x1b[33mcommit\x1b[m \x1b[1;32mok\x1b[0m", "\x1b[33mcommit\x1b[m \x1b[1;32mok\x1b[0m",
       true},
      {"\x1b[38:5:208mx", "\x1b[38:5:208mx", true},
      // Not a colour: another final byte, a parameter run too long, the
      // end of the output inside a sequence.
      {"\x1b[31;1Hx", "~[31;1Hx", false},
      {"\x1b[" + std::string(80, '1') + "m", "~[" + std::string(80, '1') + "m", false},
      {"x\x1b[3", "x~[3", false},
      {"x\x1b", "x~", false},
      // Not valid UTF-8: left as it is.
      {"a\xff\x9b"
       "b",
       "a\xff\x9b"
       "b",
       false},
  };
  for (const auto& c : cases) {
    bool coloured;
    EXPECT_EQ(Safe(c.in, &coloured), Marked(c.out)) << c.in;
    EXPECT_EQ(coloured, c.coloured) << c.in;
  }
}

TEST(TerminalSafeText, GivesTheSameWhereverTheChunksEnd) {
  // git's pipe hands out any number of bytes at a time.
  const std::string text =
      "a\x1b[31mred\x1b[0m\r\nb\xc2\x9b"
      "c\x1b]0;t\x07\r\x1b[1;2H\xc2\xa0z";
  const std::string whole = Safe(text);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    TerminalSafeText filter;
    std::string out;
    filter.Feed(text.substr(0, cut), &out);
    filter.Feed(text.substr(cut), &out);
    filter.Finish(&out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
}

}  // namespace
