#include "cli/quote.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>

namespace {

struct CodePointRange {
  uint32_t first, last;
};

constexpr CodePointRange kPrintable[] = {
#include "cli/printable_table.inc"
};

void AppendHex(std::string* out, const char* prefix, int digits, uint32_t value) {
  char buffer[16];
  (void)snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, static_cast<unsigned>(value));
  *out += buffer;
}

}  // namespace

bool IsPrintable(uint32_t code_point) {
  // The first range whose last code point is not below this one.
  auto it = std::lower_bound(std::begin(kPrintable), std::end(kPrintable), code_point,
                             [](const CodePointRange& r, uint32_t cp) { return r.last < cp; });
  return it != std::end(kPrintable) && it->first <= code_point;
}

size_t DecodeUtf8(std::string_view text, uint32_t* code_point) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(i) & 0x3F);
  }
  *code_point = value;
  return length;
}

std::string Quote(std::string_view value) {
  std::string out = "\"";
  while (!value.empty()) {
    uint32_t cp;
    size_t length = DecodeUtf8(value, &cp);
    if (length == 0) {
      AppendHex(&out, "\\x", 2, static_cast<unsigned char>(value[0]));
      value.remove_prefix(1);
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (cp < 0x20 || cp == 0x7F)
          AppendHex(&out, "\\x", 2, cp);
        else if (cp < 0x7F)
          out += static_cast<char>(cp);
        else if (IsPrintable(cp))
          out.append(value.substr(0, length));
        else if (cp < 0x10000)
          AppendHex(&out, "\\u", 4, cp);
        else
          AppendHex(&out, "\\U", 8, cp);
    }
    value.remove_prefix(length);
  }
  out += '"';
  return out;
}
