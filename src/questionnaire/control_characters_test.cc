#include "questionnaire/control_characters.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(RefusedControls, NamesTheControlsOfAPasteAndNothingElse) {
  struct {
    std::string answer;
    bool utf8;
    std::optional<std::string> names;
  } cases[] = {
      {"plain 中文 text", true, {}},
      {"tab\tand\nline feed", true, {}},  // the two a message may hold
      {"\x1b[31mred\x1b[0m", true, "ESC"},
      {"ab\bc", true, "BS"},
      {"a\0b"s, true, "NUL"},
      {"\x1b]0;title\x07", true, "ESC BEL"},
      {"a\rb\x7f", true, "CR DEL"},
      {"\x01\x02\x03\x04\x05", true, "U+0001 U+0002 U+0003 U+0004 …"},
      // C1 written in UTF-8: NEL, CSI. In plain lines (a GBK locale has
      // "\xc2\x9b" as a character) only C0 and DEL count.
      {"a\xc2\x85z", true, "U+0085"},
      {"a\xc2\x9b"
       "1m",
       true, "U+009B"},
      {"a\xc2\x9b"
       "1m",
       false,
       {}},
      {"a\x1b"
       "b",
       false, "ESC"},
      // A stray C1 byte is not UTF-8 at all; a letter after \xc2 is Â.
      {"a\x9b"
       "b\xc2\xa0",
       true,
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusedControls(c.answer, c.utf8), c.names) << c.answer;
}

TEST(WithoutControls, DropsThemAndCountsThem) {
  size_t dropped = 99;
  EXPECT_EQ(WithoutControls("\x1b[31mred\x1b[0m a\0b\tc\nd\xc2\x9b"s, &dropped),
            "[31mred[0m ab\tc\nd");
  EXPECT_EQ(dropped, 4u);
  EXPECT_EQ(WithoutControls("中文", &dropped), "中文");
  EXPECT_EQ(dropped, 0u);
}

}  // namespace
