#pragma once

// Reads back a value written by Quote, for tests and fuzzers: an independent
// reader, so that a fault in Quote cannot hide in a shared helper.

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

inline void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | cp >> 6);
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | cp >> 12);
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | cp >> 18);
    *out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The bytes that |quoted| stands for, or nothing if it is not well formed.
inline std::optional<std::string> Unquote(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return {};
  std::string_view s = quoted.substr(1, quoted.size() - 2);
  std::string out;
  auto hex = [&](size_t at, size_t digits) -> std::optional<uint32_t> {
    if (at + digits > s.size()) return {};
    uint32_t v = 0;
    for (size_t i = at; i < at + digits; ++i) {
      char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return {};  // the quoting writes lowercase digits only
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
  };
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') return {};  // an unescaped quote inside
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return {};
    char e = s[i + 1];
    const char* simple = "\"\"\\\\a\ab\bf\fn\nr\rt\tv\v";
    bool done = false;
    for (const char* p = simple; *p; p += 2) {
      if (*p == e) {
        out += p[1];
        i += 2;
        done = true;
        break;
      }
    }
    if (done) continue;
    size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0) return {};
    std::optional<uint32_t> v = hex(i + 2, digits);
    if (!v) return {};
    if (e == 'x')
      out += static_cast<char>(*v);
    else
      AppendUtf8(&out, *v);
    i += 2 + digits;
  }
  return out;
}
