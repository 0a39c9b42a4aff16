#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

// Control characters in answers. A paste can carry them (the bracketed
// paste keeps every byte): ESC sequences and BS that act when the message
// is shown (git log, git's own summary line), an OSC that sets a title, a
// NUL that makes git refuse the message. None belongs in a commit message
// but tab and line feed.

// Whether |code_point| is one of them: C0 but tab and line feed, DEL, C1.
bool IsRefusedControl(uint32_t code_point);

// The names of the control characters in |answer| (the first few, then
// "…"), for the line that refuses it; nothing if it holds none. |utf8|: the
// answer is UTF-8 for certain (the line editor), so C1 written in UTF-8 is
// C1; otherwise (plain lines, perhaps in a GBK locale, whose two-byte
// characters include those bytes) only the C0 controls and DEL count.
std::optional<std::string> RefusedControls(std::string_view answer, bool utf8);

// |text| without those characters (C1 as UTF-8 included); |dropped| is
// set to how many there were.
std::string WithoutControls(std::string_view text, size_t* dropped);
