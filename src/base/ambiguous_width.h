#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// Characters of East Asian Width "Ambiguous" (“ … — ”, Greek, Cyrillic,
// box drawing and more) are one column wide on most terminals and two on
// those set up for East Asian text (GNU screen's `cjkwidth on`, VTE's and
// xterm's settings for it). Which, only the terminal can tell.

// Whether |code_point| is of ambiguous width.
bool IsAmbiguousWidth(uint32_t code_point);

// How wide ambiguous characters are drawn: the one flag CharWidth reads.
// One column until the terminal was found to draw them two.
extern bool ambiguous_characters_wide;

// The first ambiguous character in |text|, if any: its bytes; else empty.
std::string_view FirstAmbiguousCharacter(std::string_view text);

// Takes the first cursor position report (ESC [ row ; col R) out of
// |input|, everything else left in order. Its column, or 0 if there is no
// whole one.
int TakeCursorReport(std::string* input);
