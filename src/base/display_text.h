#pragma once

#include <string>
#include <string_view>

// Text from outside the program (a scope from the repository's history, a
// pasted line) made safe to write to a terminal: every control (C0, DEL, C1)
// and every byte that is not part of valid UTF-8 becomes U+FFFD, one mark
// for each control or byte; everything else is kept as it is. A terminal
// never gets an escape sequence, a bell or a half character from it.
std::string SanitizeForDisplay(std::string_view text);
