#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// Whether the code point is shown as it is when quoted: a letter, mark,
// number, punctuation or symbol, or the ASCII space.
bool IsPrintable(uint32_t code_point);

// |value| in double quotes, readable whatever bytes it holds: '"' and '\'
// get a backslash; BEL, BS, FF, LF, CR, TAB, VT become \a \b \f \n \r \t \v;
// other control bytes, DEL and bytes outside valid UTF-8 become \xhh;
// other unprintable code points become \uhhhh, or \Uhhhhhhhh above U+FFFF.
std::string Quote(std::string_view value);

// Decodes the UTF-8 sequence at the start of |text| (non-empty). Returns its
// length in bytes and sets |code_point|, or returns 0 if it is not valid
// (overlong, a surrogate, above U+10FFFF, cut short or a stray byte).
size_t DecodeUtf8(std::string_view text, uint32_t* code_point);
