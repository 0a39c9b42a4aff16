#pragma once

#include <string>
#include <string_view>

// Text at the Windows API's edge: UTF-8 inside the program, UTF-16 for the
// system. Bytes that are not UTF-8 (or halves of a surrogate pair on the
// way back) become U+FFFD: such a name cannot be typed, so nothing findable
// is lost.
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// The errno value nearest to a Windows error code, for the messages that
// base words from errno (strerror) on every system.
int ErrnoOf(unsigned long windows_error);
