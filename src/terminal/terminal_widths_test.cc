#include "terminal/terminal_widths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/grapheme.h"
#include "terminal/uncertain_clusters_test_util.h"

namespace {

TEST(TerminalWidths, TheCharactersOfAmbiguousWidth) {
  for (uint32_t code_point : {0x201Cu, 0x201Du, 0x2026u, 0x2014u, 0x00B7u, 0x03B1u, 0x0416u,
                              0x2500u, 0x25CBu, 0x0300u, 0xE000u, 0xFE0Fu})
    EXPECT_TRUE(IsAmbiguousWidth(code_point)) << std::hex << code_point;
  for (uint32_t code_point : {0x41u, 0x7Eu, 0x4E2Du, 0xFF0Cu, 0x3001u, 0x1F600u, 0x00A0u})
    EXPECT_FALSE(IsAmbiguousWidth(code_point)) << std::hex << code_point;
}

TEST(TerminalWidths, TheClustersTerminalsDisagreeOn) {
  struct {
    std::string cluster;
    WidthDoubt doubt;
  } cases[] = {
      {"a", WidthDoubt::kNone},
      {"中", WidthDoubt::kNone},
      {"，", WidthDoubt::kNone},
      {"\U0001F600", WidthDoubt::kNone},   // an emoji alone, wide everywhere
      {"\u00F1", WidthDoubt::kNone},       // ñ as one code point
      {"\u00E9", WidthDoubt::kAmbiguous},  // é as one code point: of ambiguous width
      {"“", WidthDoubt::kAmbiguous},
      {"…", WidthDoubt::kAmbiguous},
      {"\u03B1", WidthDoubt::kAmbiguous},
      // Of ambiguous width but drawn on the character before, where a mark
      // stands alone: nothing to ask.
      {"\u0301", WidthDoubt::kNone},
      {"\uFE0F", WidthDoubt::kNone},
      {kHeart, WidthDoubt::kEmojiPresentation},
      {"1\uFE0F\u20E3", WidthDoubt::kEmojiPresentation},  // a keycap
      {kThumb, WidthDoubt::kEmojiModifier},
      {kFamily, WidthDoubt::kJoined},
      {"\U0001F3F3\uFE0F\u200D\U0001F308", WidthDoubt::kJoined},  // 🏳️‍🌈
      {kFlag, WidthDoubt::kFlag},
      {kJamo, WidthDoubt::kHangulJamo},
      {"\uAC00\u11A8", WidthDoubt::kHangulJamo},  // a syllable and a final jamo
      {kAcute, WidthDoubt::kMarks},
      {"\u0915\u0903", WidthDoubt::kMarks},  // a spacing mark
  };
  for (const auto& c : cases)
    EXPECT_EQ(DoubtAbout(c.cluster), c.doubt) << testing::PrintToString(c.cluster);
}

TEST(TerminalWidths, AsksAboutEachUncertainClusterOnce) {
  TerminalWidths widths;
  // The heart is asked about whole, not its U+FE0F (of ambiguous width on
  // its own) alone; plain CJK and ASCII not at all.
  std::string text = "他说" + kHeart + "“好”" + kHeart + "abc“" + kThumb;
  EXPECT_EQ(widths.ToMeasure(text, 0), (std::vector<std::string>{kHeart, "“", "”", kThumb}));
  // From an offset on: the cluster that holds the byte before it too, for
  // a mark may have joined it.
  std::string typed = "ab" + kAcute;
  EXPECT_EQ(widths.ToMeasure(typed, typed.size() - 1), std::vector<std::string>{kAcute});
  EXPECT_EQ(widths.ToMeasure("x“yz", 5), std::vector<std::string>{});

  widths.Measured(kHeart, 1);
  widths.Measured("“", 2);
  EXPECT_EQ(widths.ToMeasure(text, 0), (std::vector<std::string>{"”", kThumb}));
  // No answer about the thumb: no emoji with a skin tone is asked about
  // again; other kinds still are.
  widths.Unanswered(kThumb);
  EXPECT_EQ(widths.ToMeasure("\U0001F44B\U0001F3FB" + kFlag + kThumb, 0),
            std::vector<std::string>{kFlag});
}

TEST(TerminalWidths, WhatTheTerminalSaidOverWhatIsComputed) {
  TerminalWidths widths;
  for (const std::string& cluster : {kHeart, kThumb, kFamily, std::string("“"), std::string("中")})
    EXPECT_EQ(widths.Width(cluster), ClusterWidth(cluster)) << cluster;
  widths.Measured(kThumb, 4);
  widths.Measured(kHeart, 1);
  widths.Measured("“", 2);
  EXPECT_EQ(widths.Width(kThumb), 4);
  EXPECT_EQ(widths.Width(kHeart), 1);
  EXPECT_EQ(widths.Width("“"), 2);
  EXPECT_EQ(widths.Width(kFamily), 2);
  // The first code point alone: the thumb without its tone, the quotation
  // mark as measured.
  EXPECT_EQ(widths.LeadWidth(kThumb), 2);
  EXPECT_EQ(widths.LeadWidth("“\u0301"), 2);
  EXPECT_EQ(widths.LeadWidth("a"), 1);
  widths.Forget();
  EXPECT_EQ(widths.Width(kThumb), 2);
}

}  // namespace
