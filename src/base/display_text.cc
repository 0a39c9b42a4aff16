#include "base/display_text.h"

#include <stdint.h>

#include "base/utf8.h"

namespace {

constexpr std::string_view kReplacementMark = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string SanitizeForDisplay(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code_point;
    size_t length = DecodeUtf8(text.substr(at), &code_point);
    if (length == 0) {
      shown += kReplacementMark;  // one byte that is not UTF-8
      ++at;
      continue;
    }
    if (IsControl(code_point)) {
      shown += kReplacementMark;
    } else {
      shown.append(text.substr(at, length));
    }
    at += length;
  }
  return shown;
}
