#include "base/char_width.h"

#include <gtest/gtest.h>

namespace {

TEST(CharWidth, ColumnsATerminalGives) {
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
      {0x1200, 1},  // Ethiopic, after them
      {0x0301, 0},  // combining acute accent
      {0x0300, 0},  // first combining diacritical mark
      {0x036F, 0},  // last one
      {0x0370, 1},  // Greek, just after them
      {0x20DD, 0},  // combining enclosing circle (Me)
      {0x3099, 0},  // combining kana voiced mark: a mark, though East Asian wide
      {0xFE0F, 0},  // variation selector
      {0x200B, 0},  // zero width space
      {0x200D, 0},  // zero width joiner
      {0xFEFF, 0},  // zero width no-break space
      {0x00AD, 1},  // soft hyphen: a format character that terminals show
      {0x00A0, 1},  // no-break space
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
      {0x10FFFF, 1}, {0x110000, 1},  // beyond Unicode
  };
  for (auto c : cases) EXPECT_EQ(CharWidth(c.code_point), c.width) << std::hex << c.code_point;
}

}  // namespace
