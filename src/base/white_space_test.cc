#include "base/white_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
// offsets) make; returns everything it handed on, less what it said to drop
// at the end. Each time, what it says it holds must be what it handed on
// last and may still be trimmed.
std::string TrimInPieces(const std::string& text, const std::vector<size_t>& cuts) {
  StreamTrimmer trimmer;
  std::string out;
  size_t from = 0;
  auto feed = [&](size_t to) {
    trimmer.Feed(std::string_view(text).substr(from, to - from), &out);
    from = to;
    EXPECT_LE(trimmer.held(), out.size());
  };
  for (size_t cut : cuts) feed(cut);
  feed(text.size());
  size_t dropped = trimmer.Finish(&out);
  EXPECT_LE(dropped, out.size());
  out.resize(out.size() - std::min(dropped, out.size()));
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

TEST(StreamTrimmer, LongerTextsCutAnywhereGiveWhatTrimSpaceGives) {
  // Runs of white space longer than a character, text and stray bytes
  // between them, cut at random places into pieces of every length.
  std::vector<std::string> parts = WhiteSpaceCharacters();
  for (const std::string& space : WhiteSpaceCharacters()) {
    if (space.size() > 1) parts.push_back(space.substr(0, space.size() - 1));
    if (space.size() > 1) parts.push_back(space.substr(1));
  }
  for (const char* other : {"a", "\xff", "\xe3", "git", "\u4e2d"}) parts.push_back(other);
  std::mt19937 random(28);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 24)(random); n > 0; --n)
      text += parts[std::uniform_int_distribution<size_t>(0, parts.size() - 1)(random)];
    std::vector<size_t> cuts;
    for (int n = std::uniform_int_distribution<int>(0, 5)(random); n > 0; --n)
      cuts.push_back(std::uniform_int_distribution<size_t>(0, text.size())(random));
    std::sort(cuts.begin(), cuts.end());
    ASSERT_EQ(TrimInPieces(text, cuts), std::string(TrimSpace(text)))
        << testing::PrintToString(text) << " cut at " << testing::PrintToString(cuts);
  }
}

TEST(StreamTrimmer, HoldsBackOnlyWhatMayStillBeTrimmed) {
  StreamTrimmer trimmer;
  std::string out;
  trimmer.Feed("\n  first line\n", &out);
  EXPECT_EQ(out, "first line\n");  // handed on at once, the line feed held
  EXPECT_EQ(trimmer.held(), 1u);
  EXPECT_TRUE(trimmer.started());
  trimmer.Feed("second\xe3\x80", &out);  // perhaps U+3000
  EXPECT_EQ(out, "first line\nsecond\xe3\x80");
  EXPECT_EQ(trimmer.held(), 2u);
  trimmer.Feed("\x80\n", &out);  // it was: the run goes on
  EXPECT_EQ(trimmer.held(), 4u);
  EXPECT_EQ(trimmer.Finish(&out), 4u);
  EXPECT_EQ(out, "first line\nsecond\xe3\x80\x80\n");

  StreamTrimmer blank;
  std::string nothing;
  blank.Feed(" \t\n", &nothing);
  EXPECT_EQ(blank.Finish(&nothing), 0u);
  EXPECT_EQ(nothing, "");
  EXPECT_FALSE(blank.started());
}

TEST(StreamTrimmer, ARunOfWhiteSpaceOfAnyLengthIsFollowedWithoutACopy) {
  // U+3000 after U+3000, every piece ending inside one that the next piece
  // ends, short pieces and long: the count covers the whole run, and a
  // character that is not white space ends it.
  const std::string space = "\u3000";
  std::string long_middle;
  for (int i = 0; i < 10; ++i) long_middle += space + " \n";
  StreamTrimmer trimmer;
  std::string out;
  trimmer.Feed("x", &out);
  trimmer.Feed(space.substr(0, 1), &out);
  size_t fed = 1;
  for (int i = 0; i < 3000; ++i) {
    std::string piece = space.substr(1) + (i % 2 ? long_middle : "") + space.substr(0, 1);
    trimmer.Feed(piece, &out);
    fed += piece.size();
    ASSERT_EQ(trimmer.held(), fed) << i;
  }
  EXPECT_EQ(out.size(), 1 + fed);
  trimmer.Feed(space.substr(1, 1), &out);  // still cut short
  EXPECT_EQ(trimmer.held(), fed + 1);
  trimmer.Feed("\x80y", &out);
  EXPECT_EQ(trimmer.held(), 0u);
  EXPECT_EQ(trimmer.Finish(&out), 0u);
}

}  // namespace
