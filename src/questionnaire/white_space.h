#pragma once

#include <string>
#include <string_view>

// Removes white space at both ends: tab, line feed, vertical tab, form feed,
// carriage return, space, and the Unicode spaces U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Bytes that are
// not valid UTF-8 are never white space; nothing inside the text changes.
std::string_view TrimSpace(std::string_view text);

// The same, in place.
void TrimSpace(std::string* text);
