#include "base/grapheme.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/utf8.h"

namespace {

constexpr uint32_t kZeroWidthJoiner = 0x200D;
constexpr uint32_t kEmojiPresentation = 0xFE0F;  // variation selector 16
constexpr uint32_t kSkinToneFirst = 0x1F3FB, kSkinToneLast = 0x1F3FF;

// Neither joins a cluster nor lets anything join it.
bool StandsAlone(uint32_t code_point) { return code_point == kNotUtf8 || IsControl(code_point); }

int BoundClass(uint32_t code_point) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(code_point))->boundclass;
}

// Whether a cluster starts at the code point start |at| > 0 whatever comes
// before the code point before it. The rules that look further back (emoji
// joined by zero width joiners, the pairing of regional indicators) never
// break before a control or an "Other" character, and only a prepended
// concatenation mark (U+0600 and the like) joins such a character to it.
bool IsCertainBoundary(std::string_view text, size_t at) {
  uint32_t code_point, before;
  CodePointAt(text, at, &code_point);
  CodePointAt(text, CodePointStartBefore(text, at), &before);
  if (StandsAlone(code_point) || StandsAlone(before)) return true;
  switch (BoundClass(code_point)) {
    case UTF8PROC_BOUNDCLASS_CONTROL:
    case UTF8PROC_BOUNDCLASS_CR:
    case UTF8PROC_BOUNDCLASS_LF: return true;
    case UTF8PROC_BOUNDCLASS_OTHER: return BoundClass(before) != UTF8PROC_BOUNDCLASS_PREPEND;
    default: return false;
  }
}

bool IsExtendedPictographic(uint32_t code_point) {
  int bound_class = BoundClass(code_point);
  return bound_class == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC ||
         bound_class == UTF8PROC_BOUNDCLASS_E_BASE ||
         bound_class == UTF8PROC_BOUNDCLASS_E_BASE_GAZ ||
         bound_class == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ;
}

// Whether the cluster of more than one code point that starts with |first|
// and goes on with |rest| is drawn as one emoji, two columns wide.
bool IsEmojiPresentationSequence(uint32_t first, std::string_view rest) {
  uint32_t second;
  CodePointAt(rest, 0, &second);
  if (BoundClass(first) == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR)
    return BoundClass(second) == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR;
  bool keycap_base = (first >= '0' && first <= '9') || first == '#' || first == '*';
  if (!keycap_base && !IsExtendedPictographic(first)) return false;
  for (size_t at = 0; at < rest.size();) {
    uint32_t code_point;
    at += CodePointAt(rest, at, &code_point);
    if (code_point == kEmojiPresentation) return true;
    if (keycap_base) continue;
    // A joiner with nothing after it joins nothing: "👍" and a joiner is the
    // thumb alone.
    if (code_point == kZeroWidthJoiner && at < rest.size()) return true;
    if (code_point >= kSkinToneFirst && code_point <= kSkinToneLast) return true;
  }
  return false;
}

// Where an unassigned code point is wide by default (UAX #11): the CJK
// ideograph blocks and planes 2 and 3, whose code points are assigned wide
// ideographs as Unicode grows.
bool IsDefaultWide(uint32_t code_point) {
  return (code_point >= 0x3400 && code_point <= 0x4DBF) ||
         (code_point >= 0x4E00 && code_point <= 0x9FFF) ||
         (code_point >= 0xF900 && code_point <= 0xFAFF) ||
         (code_point >= 0x20000 && code_point <= 0x2FFFD) ||
         (code_point >= 0x30000 && code_point <= 0x3FFFD);
}

}  // namespace

size_t NextClusterEnd(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  uint32_t previous;
  size_t end = offset + CodePointAt(text, offset, &previous);
  if (StandsAlone(previous)) return end;
  utf8proc_int32_t state = 0;
  while (end < text.size()) {
    // Nothing joins two ASCII characters, and most text is ASCII.
    if (previous < 0x80 && static_cast<unsigned char>(text[end]) < 0x80) break;
    uint32_t next;
    size_t length = CodePointAt(text, end, &next);
    if (StandsAlone(next) ||
        utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                         static_cast<utf8proc_int32_t>(next), &state))
      break;
    end += length;
    previous = next;
  }
  return end;
}

size_t PreviousClusterStart(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Back to a boundary that reading from the start would find too, then
  // forward from there.
  size_t at = CodePointStartAtOrBefore(text, offset);
  if (at == offset) at = CodePointStartBefore(text, at);
  while (at > 0 && !IsCertainBoundary(text, at)) at = CodePointStartBefore(text, at);
  for (;;) {
    size_t end = NextClusterEnd(text, at);
    if (end >= offset) return at;
    at = end;
  }
}

int CharWidth(uint32_t code_point) {
  // Most of what is typed here is printable ASCII and CJK ideographs.
  if (code_point >= 0x20 && code_point <= 0x7E) return 1;
  if (code_point >= 0x4E00 && code_point <= 0x9FFF) return 2;
  if (code_point > 0x10FFFF) return 1;
  auto value = static_cast<utf8proc_int32_t>(code_point);
  const utf8proc_property_t* property = utf8proc_get_property(value);
  switch (property->category) {
    case UTF8PROC_CATEGORY_CC: return 0;
    // utf8proc gives spacing marks no column; wcwidth and the terminals
    // give them one, and draw them in a cell of their own.
    case UTF8PROC_CATEGORY_MC: return std::max(utf8proc_charwidth(value), 1);
    case UTF8PROC_CATEGORY_CN: return IsDefaultWide(code_point) ? 2 : 1;
    default: break;
  }
  // utf8proc counts the Hangul vowels and final consonants a column each;
  // they join the initial consonant before them into one syllable, and
  // wcwidth and the terminals give them none.
  if (property->boundclass == UTF8PROC_BOUNDCLASS_V ||
      property->boundclass == UTF8PROC_BOUNDCLASS_T)
    return 0;
  return utf8proc_charwidth(value);
}

int ClusterWidth(std::string_view cluster) {
  if (cluster.empty()) return 0;
  uint32_t first;
  size_t length = CodePointAt(cluster, 0, &first);
  if (first == kNotUtf8) return 1;
  if (length == cluster.size()) return CharWidth(first);
  if (IsEmojiPresentationSequence(first, cluster.substr(length))) return 2;
  int width = CharWidth(first);
  for (size_t at = length; at < cluster.size();) {
    uint32_t code_point;
    at += CodePointAt(cluster, at, &code_point);
    width += code_point == kNotUtf8 ? 1 : CharWidth(code_point);
  }
  return width;
}
