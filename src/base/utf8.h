#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string_view>

// Decodes the UTF-8 sequence at the start of |text| (non-empty). Returns its
// length in bytes and sets |code_point|, or returns 0 if it is not valid
// (overlong, a surrogate, above U+10FFFF, cut short or a stray byte).
size_t DecodeUtf8(std::string_view text, uint32_t* code_point);

// Whether |text| is the start of a valid sequence that more bytes would
// complete: a lead byte and fewer continuation bytes than it needs.
bool IsCutShortUtf8(std::string_view text);
