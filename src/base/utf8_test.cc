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
