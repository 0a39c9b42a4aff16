#pragma once

#include <string>
#include <string_view>

// |text| made safe to show on a terminal, for text that comes from outside
// (a file, another program): control characters (U+0000..U+001F, U+007F..
// U+009F, tab and line feed included) and every byte that is not part of a
// valid UTF-8 sequence become U+FFFD, one mark for each, so nothing in it can
// move the cursor, change colours or swallow the bytes after it. Everything
// else is kept as it is.
std::string SanitizeForDisplay(std::string_view text);
