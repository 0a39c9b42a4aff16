#pragma once

#include <string>

// Characters whose width terminals disagree on, one of each kind, for the
// tests of measuring and drawing them.
inline const std::string kHeart = "\u2764\uFE0F";          // ❤️: emoji by VS16
inline const std::string kThumb = "\U0001F44D\U0001F3FD";  // 👍🏽: with a skin tone
inline const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // ZWJ
inline const std::string kFlag = "\U0001F1E8\U0001F1F3";  // 🇨🇳: regional indicators
inline const std::string kJamo = "\u1100\u1161\u11A8";    // 각, as jamo
inline const std::string kAcute = "e\u0301";              // a mark
