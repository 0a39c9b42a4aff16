#include "base/white_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/utf8.h"

namespace {

// Every character that counts as white space, as UTF-8.
std::vector<std::string> WhiteSpaceCharacters() {
  std::vector<std::string> spaces;
  for (uint32_t code_point : kWhiteSpace) {
    spaces.emplace_back();
    AppendUtf8(code_point, &spaces.back());
  }
  return spaces;
}

TEST(WhiteSpace, TheListIsTheOneInTheDocumentation) {
  // The list users are told about: the ASCII white space, U+0085, U+00A0,
  // U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
  std::vector<uint32_t> expected = {'\t', '\n', '\v', '\f', '\r', ' ', 0x85, 0xA0, 0x1680};
  for (uint32_t cp = 0x2000; cp <= 0x200A; ++cp) expected.push_back(cp);
  for (uint32_t cp : {0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) expected.push_back(cp);
  EXPECT_EQ(std::vector<uint32_t>(std::begin(kWhiteSpace), std::end(kWhiteSpace)), expected);
  for (uint32_t cp = 0; cp < 0x11000; ++cp) {
    bool listed = std::find(expected.begin(), expected.end(), cp) != expected.end();
    EXPECT_EQ(IsWhiteSpace(cp), listed) << cp;
  }
}

TEST(TrimSpace, RemovesEachWhiteSpaceAtBothEnds) {
  for (const std::string& space : WhiteSpaceCharacters()) {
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

namespace {

// Feeds |text| to a StreamTrimmer in the pieces that |cuts| (ascending
// offsets) make; returns everything it handed on.
std::string TrimInPieces(const std::string& text, const std::vector<size_t>& cuts) {
  StreamTrimmer trimmer;
  std::string out;
  size_t from = 0;
  for (size_t cut : cuts) {
    trimmer.Feed(std::string_view(text).substr(from, cut - from), &out);
    from = cut;
  }
  trimmer.Feed(std::string_view(text).substr(from), &out);
  trimmer.Finish(&out);
  return out;
}

TEST(StreamTrimmer, HandsOnWhatTrimSpaceKeepsWhereverTheTextIsCut) {
  // Texts made of white space, pieces of it and other bytes; every way of
  // cutting each into three pieces must give what TrimSpace gives.
  const std::string texts[] = {
      "",
      "   ",
      "\u3000",
      "abc",
      "  a b  ",
      "\u3000a\u3000",
      " \n\tgit says: done\n\n",
      "a \xe3\x80",         // U+3000 cut short for ever: kept
      "\xe3\x80 a",         // the same at the start
      "a\xe2\xe3\x80\x80",  // a stray lead byte, then U+3000
      "x\u2028\u205f\u00a0\u0085",
      "\xc2\xc2\xa0y\xc2",
      "\xe1\x9a\x80z\xe1\x9a",
      "\u3000\u3000\xff\u3000",
  };
  for (const std::string& text : texts) {
    std::string expected(TrimSpace(text));
    for (size_t i = 0; i <= text.size(); ++i) {
      for (size_t j = i; j <= text.size(); ++j) {
        EXPECT_EQ(TrimInPieces(text, {i, j}), expected)
            << testing::PrintToString(text) << " cut at " << i << " and " << j;
      }
    }
  }
}

TEST(StreamTrimmer, HoldsBackOnlyWhatMayStillBeTrimmed) {
  StreamTrimmer trimmer;
  std::string out;
  trimmer.Feed("\n  first line\n", &out);
  EXPECT_EQ(out, "first line");  // shown at once, the line feed held back
  EXPECT_TRUE(trimmer.started());
  trimmer.Feed("second\xe3\x80", &out);  // perhaps U+3000: held back
  EXPECT_EQ(out, "first line\nsecond");
  trimmer.Feed("\x80\n", &out);
  EXPECT_EQ(out, "first line\nsecond");
  trimmer.Finish(&out);
  EXPECT_EQ(out, "first line\nsecond");

  StreamTrimmer blank;
  std::string nothing;
  blank.Feed(" \t\n", &nothing);
  blank.Finish(&nothing);
  EXPECT_EQ(nothing, "");
  EXPECT_FALSE(blank.started());
}

}  // namespace
