#include "base/ambiguous_width.h"

#include <stddef.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "base/utf8.h"

namespace {

struct Range {
  uint32_t first, last;
};

// From the Unicode data files rather than a library: utf8proc 2.8, where the
// other widths may come from, does not give the East Asian Width property.
constexpr Range kAmbiguous[] = {
#include "base/ambiguous_table.inc"
};

constexpr bool SortedAndDisjoint() {
  for (size_t i = 1; i < std::size(kAmbiguous); ++i) {
    if (kAmbiguous[i - 1].last >= kAmbiguous[i].first) return false;
  }
  return true;
}
static_assert(SortedAndDisjoint());

}  // namespace

bool ambiguous_characters_wide = false;

bool IsAmbiguousWidth(uint32_t code_point) {
  if (code_point < kAmbiguous[0].first) return false;
  auto it = std::lower_bound(std::begin(kAmbiguous), std::end(kAmbiguous), code_point,
                             [](const Range& r, uint32_t cp) { return r.last < cp; });
  return it != std::end(kAmbiguous) && it->first <= code_point;
}

std::string_view FirstAmbiguousCharacter(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    uint32_t code_point;
    size_t length = DecodeUtf8(text.substr(at), &code_point);
    if (length == 0) {
      ++at;
      continue;
    }
    if (IsAmbiguousWidth(code_point)) return text.substr(at, length);
    at += length;
  }
  return {};
}

int TakeCursorReport(std::string* input) {
  for (size_t at = input->find("\x1b["); at != std::string::npos;
       at = input->find("\x1b[", at + 1)) {
    size_t end = at + 2;
    int numbers[2] = {0, 0};
    int count = 0;
    bool digits = false;
    while (end < input->size() && count < 2) {
      char c = (*input)[end];
      if (c >= '0' && c <= '9') {
        numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 100000);
        digits = true;
      } else if (c == ';' && count == 0 && digits) {
        ++count;
        digits = false;
      } else {
        break;
      }
      ++end;
    }
    if (count == 1 && digits && end < input->size() && (*input)[end] == 'R') {
      input->erase(at, end + 1 - at);
      return numbers[1];
    }
  }
  return 0;
}
