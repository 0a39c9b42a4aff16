#include "base/display_text.h"

#include <stdint.h>

#include "base/utf8.h"

namespace {}  // namespace

std::string SanitizeForDisplay(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t code_point;
    size_t length = DecodeUtf8(text.substr(i), &code_point);
    if (length == 0 || IsControl(code_point)) {
      shown += kReplacementMark;
      i += length == 0 ? 1 : length;
      continue;
    }
    shown.append(text, i, length);
    i += length;
  }
  return shown;
}
