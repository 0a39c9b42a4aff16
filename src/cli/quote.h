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
