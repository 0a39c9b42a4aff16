#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecodeUtf8, ValidSequencesAndWhatIsNotOne) {
  struct {
    std::string bytes;
    size_t length;
    uint32_t code_point;
  } cases[] = {
      {"a", 1, 'a'},
      {std::string("\0", 1), 1, 0},
      {"\xc2\x80", 2, 0x80},
      {"\xdf\xbf", 2, 0x7ff},
      {"\xe4\xb8\xad", 3, 0x4e2d},  // 中
      {"\xef\xbf\xbd", 3, 0xfffd},
      {"\xf0\x9f\x98\x80", 4, 0x1f600},
      {"\xf4\x8f\xbf\xbf", 4, 0x10ffff},
      {"\xe4\xb8\xadx", 3, 0x4e2d},  // only the first character
      // Not valid: length 0.
      {"\x80", 0, 0},
      {"\xc0\xaf", 0, 0},          // overlong '/'
      {"\xc1\xbf", 0, 0},          // overlong
      {"\xe0\x80\xaf", 0, 0},      // overlong
      {"\xed\xa0\x80", 0, 0},      // a surrogate
      {"\xf0\x80\x80\xaf", 0, 0},  // overlong
      {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},
      {"\xe4\xb8", 0, 0},  // cut short
      {"\xe4x\xad", 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(c.bytes, &cp), c.length) << testing::PrintToString(c.bytes);
    if (c.length) {
      EXPECT_EQ(cp, c.code_point) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(IsCutShortUtf8, OnlyTheStartOfAValidSequence) {
  struct {
    std::string bytes;
    bool cut_short;
  } cases[] = {
      {"\xe4", true},      {"\xe4\xb8", true},  {"\xf0\x9f\x98", true},  {"\xc2", true},
      {"", false},         {"a", false},        {"\xe4\xb8\xad", false},  // complete
      {"\x80", false},     {"\xe4x", false},    {"\xe0\x80", false},      // overlong start
      {"\xed\xa0", false}, {"\xf4\x90", false}, {"\xff", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsCutShortUtf8(c.bytes), c.cut_short) << testing::PrintToString(c.bytes);
}

}  // namespace

namespace {

TEST(CutShortTailLength, TheCharacterTheNextBytesMayComplete) {
  struct {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xe4", 1},
      {"a\xe4\xb8", 2},
      {"\xf0\x9f\x98", 3},
      {"\xe4\xb8\xad", 0},  // complete
      {"a\x80", 0},         // a stray continuation byte completes nothing
      {"a\xe0\x80", 0},     // can only become overlong
      {"\xe4\xb8\xad\xe4", 1},
      {"\xff", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CutShortTailLength(c.bytes), c.length) << testing::PrintToString(c.bytes);
}

TEST(CodePointStartBefore, StepsBackOverOneCodePointOrOneStrayByte) {
  struct {
    std::string bytes;
    size_t offset, start;
  } cases[] = {
      {"ab", 2, 1},
      {"a\xe4\xb8\xad", 4, 1},         // 中
      {"\xf0\x9f\x98\x80", 4, 0},      // 😀
      {"a\x80", 2, 1},                 // stray continuation byte
      {"a\xe4\xb8", 3, 2},             // cut short: its last byte alone
      {"\x80\x80\x80\x80\x80", 5, 4},  // no lead byte within reach
      {"\xe4\xb8\xad\xad", 4, 3},      // one continuation byte too many
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodePointStartBefore(c.bytes, c.offset), c.start) << testing::PrintToString(c.bytes);
}

TEST(CodePointBoundaryAtOrAfter, MovesOutOfAValidCodePointOnly) {
  struct {
    std::string bytes;
    size_t offset, boundary;
  } cases[] = {
      {"a\xe4\xb8\xad"
       "b",
       1, 1},  // on a boundary
      {"a\xe4\xb8\xad"
       "b",
       2, 4},  // inside 中
      {"a\xe4\xb8\xad"
       "b",
       3, 4},
      {"\xf0\x9f\x98\x80", 1, 4},
      {"a\x80\x80"
       "b",
       2, 2},              // between stray bytes
      {"\xe4\xb8", 1, 1},  // cut short: each byte stands alone
      {"ab", 5, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CodePointBoundaryAtOrAfter(c.bytes, c.offset), c.boundary)
        << testing::PrintToString(c.bytes) << " at " << c.offset;
}

TEST(AppendUtf8, EncodesWhatDecodeUtf8Decodes) {
  for (uint32_t cp : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0x4E2Du, 0xFFFDu, 0x10000u,
                      0x1F600u, 0x10FFFFu}) {
    std::string bytes;
    AppendUtf8(cp, &bytes);
    uint32_t decoded = 0;
    EXPECT_EQ(DecodeUtf8(bytes, &decoded), bytes.size()) << cp;
    EXPECT_EQ(decoded, cp);
  }
}

TEST(Utf8Classes, ContinuationBytesAndControls) {
  EXPECT_TRUE(IsContinuationByte('\x80'));
  EXPECT_TRUE(IsContinuationByte('\xbf'));
  EXPECT_FALSE(IsContinuationByte('\xc2'));
  EXPECT_FALSE(IsContinuationByte('a'));
  for (uint32_t cp : {0x00u, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu}) EXPECT_TRUE(IsControl(cp)) << cp;
  for (uint32_t cp : {0x20u, 0x7Eu, 0xA0u, 0x4E2Du}) EXPECT_FALSE(IsControl(cp)) << cp;
}

}  // namespace
