#include "cli/quote.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>

#include "base/utf8.h"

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
