#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

// Small helpers on text taken as bytes, each written once for the whole
// program: only ASCII is given a meaning here (a UTF-8 sequence's bytes are
// all above 0x7F and pass through untouched).

// How many bytes |a| and |b| begin with in common.
inline size_t CommonPrefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// |c| in lower case if it is an ASCII capital, else as it is. Not tolower():
// that follows the locale, and git's names and keywords do not.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The lines of |text|, each without its line feed; a last line without one
// is a line too, and an empty text has none. Views into |text|.
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}
