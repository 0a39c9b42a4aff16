#include "base/grapheme.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The clusters of |text|, going forward from the start.
std::vector<std::string> Clusters(std::string_view text) {
  std::vector<std::string> clusters;
  for (size_t at = 0; at < text.size();) {
    size_t end = NextClusterEnd(text, at);
    if (end <= at) return {"<stuck>"};
    clusters.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return clusters;
}

// Every boundary of |text| found going forward, 0 and the end included.
std::set<size_t> ForwardBoundaries(std::string_view text) {
  std::set<size_t> boundaries{0};
  for (size_t at = 0; at < text.size();) boundaries.insert(at = NextClusterEnd(text, at));
  return boundaries;
}

const std::string kThumbsUpMedium = "\U0001F44D\U0001F3FD";  // 👍🏽
const std::string kChina = "\U0001F1E8\U0001F1F3";           // 🇨🇳, two regional indicators
const std::string kJapan = "\U0001F1EF\U0001F1F5";           // 🇯🇵
const std::string kFamily = "\U0001F468\u200d\U0001F469\u200d\U0001F467";  // 👨‍👩‍👧
const std::string kScotland =
    "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";  // a tag sequence

TEST(Grapheme, ClustersAsUnicodeDefinesThem) {
  struct {
    std::string text;
    std::vector<std::string> clusters;
  } cases[] = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"提交", {"提", "交"}},
      // Emoji sequences: a skin tone, a family joined by zero width
      // joiners, flags paired from the start of a run of indicators.
      {"a" + kThumbsUpMedium + "b", {"a", kThumbsUpMedium, "b"}},
      {"a" + kFamily + "b", {"a", kFamily, "b"}},
      {kChina + kJapan, {kChina, kJapan}},
      {kChina + "\U0001F1EF", {kChina, "\U0001F1EF"}},
      {"\U0001F1E8" + kChina, {"\U0001F1E8\U0001F1E8", "\U0001F1F3"}},
      {"x" + kChina + "y" + kChina, {"x", kChina, "y", kChina}},
      {kScotland + "a", {kScotland, "a"}},
      {"\u2764\ufe0f\u2764", {"\u2764\ufe0f", "\u2764"}},  // ❤️ then ❤
      {"1\ufe0f\u20e3#", {"1\ufe0f\u20e3", "#"}},          // a keycap
      // A joiner joins the character before it, but only an emoji after it.
      {"a\u200db", {"a\u200d", "b"}},
      {"\U0001F44D\u200d", {"\U0001F44D\u200d"}},
      // Marks, nonspacing and spacing, go with the character before them.
      {"e\u0301\u0302x", {"e\u0301\u0302", "x"}},
      {"\u0915\u0903\u0915", {"\u0915\u0903", "\u0915"}},  // क and a visarga
      {"\u0301\u0302a", {"\u0301\u0302", "a"}},            // marks with nothing before them
      {"中\u0301文", {"中\u0301", "文"}},
      // Hangul jamo: an initial consonant, a vowel, a final consonant.
      {"\u1100\u1161\u11a8\u1100", {"\u1100\u1161\u11a8", "\u1100"}},
      {"\uac00\u11a8\uac00", {"\uac00\u11a8", "\uac00"}},  // a syllable and a final consonant
      {"\u11a8\u1100", {"\u11a8", "\u1100"}},
      // A prepended concatenation mark joins what follows it.
      {"\u0600"
       "1a",
       {"\u06001", "a"}},
      // Format characters that are no joiners stand alone.
      {"a\u200bb", {"a", "\u200b", "b"}},
      // Controls stand alone, CR LF too, and take no mark.
      {"\x01\u0301", {"\x01", "\u0301"}},
      {"a\r\nb", {"a", "\r", "\n", "b"}},
      {"a\tb", {"a", "\t", "b"}},
      {"\xc2\x85\u0301", {"\xc2\x85", "\u0301"}},  // a C1 control
      {"\U0001F1E8\x01\U0001F1F3", {"\U0001F1E8", "\x01", "\U0001F1F3"}},
      // So does each byte that is not valid UTF-8.
      {"\xe4\xb8", {"\xe4", "\xb8"}},
      {"\xe4\xb8\xad\x80", {"中", "\x80"}},
      {"\xff\u0301", {"\xff", "\u0301"}},
      {"e\xcc", {"e", "\xcc"}},                    // a mark cut short
      {"\xed\xa0\x80", {"\xed", "\xa0", "\x80"}},  // a surrogate
      {"\U0001F1E8\xff\U0001F1F3", {"\U0001F1E8", "\xff", "\U0001F1F3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Clusters(c.text), c.clusters) << testing::PrintToString(c.text);
    // Back from every offset: the start of the cluster that holds the byte
    // before it.
    std::set<size_t> boundaries = ForwardBoundaries(c.text);
    for (size_t offset = 1; offset <= c.text.size(); ++offset) {
      size_t expected = *std::prev(boundaries.lower_bound(offset));
      EXPECT_EQ(PreviousClusterStart(c.text, offset), expected)
          << testing::PrintToString(c.text) << " from " << offset;
    }
    EXPECT_EQ(PreviousClusterStart(c.text, 0), 0u);
    EXPECT_EQ(PreviousClusterStart(c.text, c.text.size() + 5),
              c.text.empty() ? 0 : *std::prev(boundaries.end(), 2));
  }
}

// Going back finds what going forward from the start finds, from any offset
// and in any mix: the rules that look far back (regional indicators paired
// from the start of their run, emoji joined across marks and joiners) are
// the ones a backward search gets wrong.
TEST(Grapheme, GoingBackAgreesWithGoingForward) {
  const std::string pieces[] = {
      "a",          "中",         "\U0001F1E8", "\U0001F1F3", "\u200d",   "\u0301",    "\u0903",
      "\U0001F44D", "\U0001F3FD", "\U0001F468", "\ufe0f",     "\u1100",   "\u1161",    "\u11a8",
      "\uac00",     "\u0600",     "\x01",       "\r",         "\n",       "\xff",      "\xe4",
      "\xb8\xad",   "\u200b",     "\u0915",     " ",          "\xf0\x9f", "\U000E0067"};
  std::mt19937 random(20261217);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    std::set<size_t> boundaries = ForwardBoundaries(text);
    for (size_t offset = 1; offset <= text.size(); ++offset) {
      ASSERT_EQ(PreviousClusterStart(text, offset), *std::prev(boundaries.lower_bound(offset)))
          << testing::PrintToString(text) << " from " << offset;
    }
  }
}

TEST(Grapheme, ClusterWidthIsWhatTerminalsGive) {
  struct {
    std::string cluster;
    int width;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {"中", 2},
      {"e\u0301", 1},
      {"e\u0301\u0302", 1},
      {"中\u0301", 2},
      {"\u0301", 0},  // a mark with nothing to go on
      {"\u1100\u1161\u11a8", 2},
      {"\uac00\u11a8", 2},
      // Spacing marks take a column of their own.
      {"\u0915\u0903", 2},
      {"\u0903", 1},
      // Emoji presentation sequences are two columns, however many code
      // points make them.
      {kThumbsUpMedium, 2},
      {kFamily, 2},
      {kChina, 2},
      {kScotland, 2},
      {"\u2764\ufe0f", 2},      // ❤️: a narrow emoji asked to show as one
      {"\u270c\ufe0f", 2},      // ✌️
      {"1\ufe0f\u20e3", 2},     // a keycap
      {"\U0001F600\ufe0e", 2},  // a wide emoji asked to show as text keeps its width
      // What is not such a sequence keeps the widths of its code points.
      {"\u2764", 1},
      {"\U0001F1E8", 1},  // a regional indicator alone
      {"\U0001F44D", 2},
      {"\U0001F44D\u200d", 2},  // a joiner with nothing after it
      {"a\u200d", 1},
      {"1\u20e3", 1},
      {"\U0001F3FD", 2},  // a skin tone alone
      {"\U0001FA77", 2},  // 🩷, new in Unicode 15
      // What the editor shows as a replacement mark.
      {"\xff", 1},
      {"\x80", 1},
      // Controls move the cursor rather than draw.
      {"\x01", 0},
      {"\x7f", 0},
      {"\u200b", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClusterWidth(c.cluster), c.width) << testing::PrintToString(c.cluster);
}

TEST(Grapheme, CharWidthIsWhatTerminalsGive) {
  struct {
    uint32_t code_point;
    int width;
  } cases[] = {
      {'a', 1},      {' ', 1},      {'~', 1},    {0x4E2D, 2},  // 中
      {0xFF71, 1},                                             // ｱ halfwidth katakana
      {0xFF26, 2},                                             // Ｆ fullwidth latin
      {0x3000, 2},                                             // ideographic space
      {0x3001, 2},                                             // 、
      {0xFF0C, 2},                                             // ，
      {0x1F600, 2},                                            // emoji
      {0xAC00, 2},                                             // 가, first Hangul syllable
      {0xD7A3, 2},                                             // last Hangul syllable
      {0xD7A4, 1},                                             // just after it
      {0x1100, 2},                                             // Hangul initial consonant
      {0x115F, 2},                                             // the last of them
      {0x1160, 0},  // Hangul medial vowel, joins the consonant before it
      {0x11FF, 0},  // the last final consonant
      {0xD7B0, 0},  // a vowel of Hangul Jamo Extended-B
      {0xD7FB, 0},  // the last final consonant there
      {0x1200, 1},  // Ethiopic, after them
      {0x0301, 0},  // combining acute accent
      {0x0300, 0},  // first combining diacritical mark
      {0x036F, 0},  // last one
      {0x0370, 1},  // Greek, just after them
      {0x20DD, 0},  // combining enclosing circle (Me)
      {0x3099, 0},  // combining kana voiced mark: a mark, though East Asian wide
      {0x0903, 1},  // Devanagari visarga: a spacing mark
      {0x093E, 1},  // Devanagari vowel sign aa: a spacing mark
      {0x302E, 2},  // Hangul single dot tone mark: a spacing mark that is wide
      {0xFE0F, 0},  // variation selector
      {0x200B, 0},  // zero width space
      {0x200D, 0},  // zero width joiner
      {0xFEFF, 0},  // zero width no-break space
      {0x00AD, 1},  // soft hyphen: a format character that terminals show
      {0x00A0, 1},  // no-break space
      {0x00B1, 1},  // ±: ambiguous, narrow
      {0x0000, 0},   {0x001B, 0},   {0x007F, 0}, {0x0085, 0},  // C1 control
      {0x00A1, 1},                                             // after the C1 controls
      {0x2E80, 2},                                             // first CJK radical
      {0x303F, 1},                   // ideographic half fill space: narrow
      {0x9FFF, 2},                   // last CJK unified ideograph
      {0xFFFD, 1},                   // replacement character
      {0x20000, 2},                  // CJK extension B
      {0x2FFFD, 2},                  // unassigned on plane 2: wide by default
      {0x2FFFE, 1},                  // noncharacter
      {0x0378, 1},                   // unassigned in Greek
      {0xE0001, 0},                  // language tag
      {0xE0100, 0},                  // variation selector supplement
      {0xF0000, 1},                  // private use
      {0x1FA77, 2},                  // 🩷, new in Unicode 15
      {0x1B132, 2},                  // hiragana small ko, new in Unicode 15
      {0x13440, 0},                  // an Egyptian hieroglyph mark, new in Unicode 15
      {0x1F1E8, 1},                  // a regional indicator
      {0x10FFFF, 1}, {0x110000, 1},  // beyond Unicode
  };
  for (auto c : cases) EXPECT_EQ(CharWidth(c.code_point), c.width) << std::hex << c.code_point;
}

}  // namespace
