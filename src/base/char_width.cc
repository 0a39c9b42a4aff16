#include "base/char_width.h"

#include <stddef.h>

#include <algorithm>
#include <iterator>

namespace {

struct WidthRange {
  uint32_t first, last;
  int width;
};

constexpr WidthRange kWidths[] = {
#include "base/width_table.inc"
};

// The binary search below needs the ranges in order and apart.
constexpr bool SortedAndDisjoint() {
  for (size_t i = 1; i < std::size(kWidths); ++i) {
    if (kWidths[i - 1].last >= kWidths[i].first) return false;
  }
  for (const WidthRange& r : kWidths) {
    if (r.first > r.last) return false;
  }
  return true;
}
static_assert(SortedAndDisjoint());

// Whether the table gives every code point from |first| to |last| |width|.
constexpr bool TableGives(uint32_t first, uint32_t last, int width) {
  for (const WidthRange& r : kWidths) {
    bool overlaps = r.first <= last && r.last >= first;
    if (width == 1 && overlaps) return false;
    if (width != 1 && r.first <= first && r.last >= last) return r.width == width;
  }
  return width == 1;
}

// Most of what is typed here is printable ASCII and CJK ideographs: they
// are answered without the search, which takes most of the time a long line
// takes to lay out.
constexpr uint32_t kAsciiFirst = 0x20, kAsciiLast = 0x7E;
constexpr uint32_t kIdeographFirst = 0x4E00, kIdeographLast = 0x9FFF;
static_assert(TableGives(kAsciiFirst, kAsciiLast, 1));
static_assert(TableGives(kIdeographFirst, kIdeographLast, 2));

}  // namespace

int CharWidth(uint32_t code_point) {
  if (code_point >= kAsciiFirst && code_point <= kAsciiLast) return 1;
  if (code_point >= kIdeographFirst && code_point <= kIdeographLast) return 2;
  // The first range whose last code point is not below this one.
  auto it = std::lower_bound(std::begin(kWidths), std::end(kWidths), code_point,
                             [](const WidthRange& r, uint32_t cp) { return r.last < cp; });
  return it != std::end(kWidths) && it->first <= code_point ? it->width : 1;
}
