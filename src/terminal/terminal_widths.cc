/*
 * Sorts grapheme clusters by why terminals may draw them at differing widths, and keeps one
 * terminal's answers for a run. ToMeasure walks text cluster by cluster and gathers those that
 * Known does not cover. Measured stores an answer, and Unanswered stops asking about a whole kind.
 * Width prefers a stored answer over ClusterWidth.
 */
#include "terminal/terminal_widths.h"

#include <stddef.h>

#include <algorithm>
#include <iterator>

#include "base/grapheme.h"
#include "base/utf8.h"

namespace {

struct Range {
  uint32_t first, last;
};

// From the Unicode data files rather than a library: utf8proc 2.8, where the
// other widths may come from, does not give the East Asian Width property.
constexpr Range kAmbiguous[] = {
#include "terminal/ambiguous_table.inc"
};

// The binary search in IsAmbiguousWidth needs ranges ascending and not overlapping; the
// static_assert fails the build if the included table breaks that.
constexpr bool SortedAndDisjoint() {
  for (size_t i = 1; i < std::size(kAmbiguous); ++i) {
    if (kAmbiguous[i - 1].last >= kAmbiguous[i].first) return false;
  }
  return true;
}
static_assert(SortedAndDisjoint());

constexpr uint32_t kZeroWidthJoiner = 0x200D;
constexpr uint32_t kEmojiPresentation = 0xFE0F;

bool IsSkinTone(uint32_t code_point) { return code_point >= 0x1F3FB && code_point <= 0x1F3FF; }
bool IsRegionalIndicator(uint32_t code_point) {
  return code_point >= 0x1F1E6 && code_point <= 0x1F1FF;
}
// The conjoining jamo: initial consonants, vowels and final consonants.
bool IsHangulJamo(uint32_t code_point) {
  return (code_point >= 0x1100 && code_point <= 0x11FF) ||
         (code_point >= 0xA960 && code_point <= 0xA97F) ||
         (code_point >= 0xD7B0 && code_point <= 0xD7FF);
}

}  // namespace

bool IsAmbiguousWidth(uint32_t code_point) {
  if (code_point < kAmbiguous[0].first) return false;
  // lower_bound finds the first range whose last is not below the code point; the code point is in
  // it only if that range's first is not above it, else it fell between two ranges.
  auto it = std::lower_bound(std::begin(kAmbiguous), std::end(kAmbiguous), code_point,
                             [](const Range& r, uint32_t cp) { return r.last < cp; });
  return it != std::end(kAmbiguous) && it->first <= code_point;
}

WidthDoubt DoubtAbout(std::string_view cluster) {
  // Most of what is typed is ASCII, and nothing joins an ASCII character
  // but marks.
  if (cluster.size() == 1) return WidthDoubt::kNone;
  uint32_t first;
  size_t length = DecodeUtf8(cluster, &first);
  if (length == 0) return WidthDoubt::kNone;  // drawn as a replacement mark
  if (length == cluster.size()) {
    // A character of ambiguous width that is not a mark (U+0300 is of
    // ambiguous width too, and of none, drawn on the character before).
    return IsAmbiguousWidth(first) && CharWidth(first) == 1 ? WidthDoubt::kAmbiguous
                                                            : WidthDoubt::kNone;
  }
  bool joined = false, tone = false, presentation = false, jamo = IsHangulJamo(first);
  size_t count = 1;
  uint32_t last = first;
  // count grows only after a code point decodes, so it ends as the number decoded: two for a
  // flag's pair of regional indicators.
  for (size_t at = length; at < cluster.size(); ++count) {
    uint32_t code_point;
    size_t n = DecodeUtf8(cluster.substr(at), &code_point);
    if (n == 0) break;
    at += n;
    // A joiner counts only once something follows it, so a cluster ending in U+200D is not
    // kJoined.
    if (last == kZeroWidthJoiner) joined = true;
    tone = tone || IsSkinTone(code_point);
    presentation = presentation || code_point == kEmojiPresentation;
    jamo = jamo || IsHangulJamo(code_point);
    last = code_point;
  }
  // The order matters: a ZWJ sequence that also holds U+FE0F or a skin tone, such as the rainbow
  // flag, comes out kJoined.
  if (count == 2 && IsRegionalIndicator(first) && IsRegionalIndicator(last))
    return WidthDoubt::kFlag;
  if (joined) return WidthDoubt::kJoined;
  if (tone) return WidthDoubt::kEmojiModifier;
  if (presentation) return WidthDoubt::kEmojiPresentation;
  if (jamo) return WidthDoubt::kHangulJamo;
  return WidthDoubt::kMarks;
}

int TerminalWidths::Width(std::string_view cluster) const {
  // Single bytes are never measured, for DoubtAbout calls them kNone, so they skip the map lookup.
  if (!measured_.empty() && cluster.size() > 1) {
    auto it = measured_.find(cluster);
    if (it != measured_.end()) return it->second;
  }
  return ClusterWidth(cluster);
}

int TerminalWidths::LeadWidth(std::string_view cluster) const {
  uint32_t first;
  size_t length = DecodeUtf8(cluster, &first);
  if (length == 0) return 1;
  // A lone code point is the whole cluster; otherwise its own bytes are looked up, so a measured “
  // gives 2 for “ followed by U+0301.
  return length == cluster.size() ? Width(cluster) : Width(cluster.substr(0, length));
}

bool TerminalWidths::Known(std::string_view cluster) const {
  WidthDoubt doubt = DoubtAbout(cluster);
  return doubt == WidthDoubt::kNone || unanswered_[static_cast<int>(doubt)] ||
         measured_.find(cluster) != measured_.end();
}

std::vector<std::string> TerminalWidths::ToMeasure(std::string_view text, size_t from) const {
  std::vector<std::string> clusters;
  from = std::min(from, text.size());
  // Starting at the cluster that holds byte from, a mark just typed is asked about together with
  // its base, as e with U+0301.
  for (size_t at = PreviousClusterStart(text, from); at < text.size();) {
    size_t end = NextClusterEnd(text, at);
    std::string_view cluster = text.substr(at, end - at);
    at = end;
    if (Known(cluster)) continue;
    uint32_t code_point;
    if (DecodeUtf8(cluster, &code_point) == 0 || IsControl(code_point)) continue;
    if (std::find(clusters.begin(), clusters.end(), cluster) == clusters.end())
      clusters.emplace_back(cluster);
  }
  return clusters;
}

void TerminalWidths::Measured(std::string_view cluster, int width) {
  // emplace leaves an existing entry alone, so the first width measured for a cluster stays until
  // Forget.
  measured_.emplace(std::string(cluster), width);
}

void TerminalWidths::Unanswered(std::string_view cluster) {
  unanswered_[static_cast<int>(DoubtAbout(cluster))] = true;
}
