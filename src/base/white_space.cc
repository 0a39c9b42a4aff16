#include "base/white_space.h"

#include <algorithm>

#include "base/utf8.h"

namespace {

// The longest white-space character, in bytes.
constexpr size_t kLongestSpace = 3;

// Length in bytes of the white-space character that |p| (|n| bytes) starts
// with, or 0 if it does not start with one.
size_t SpaceAt(const unsigned char* p, size_t n) {
  if (n == 0) return 0;
  uint32_t code_point;
  size_t length = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p), n), &code_point);
  return length > 0 && IsWhiteSpace(code_point) ? length : 0;
}

// Length of the white-space character that ends the |n| bytes at |p|, or 0.
// A valid sequence at the end is a character whatever precedes it, because
// its lead byte cannot be a continuation of anything before.
size_t SpaceBefore(const unsigned char* p, size_t n) {
  for (size_t len = 1; len <= kLongestSpace && len <= n; ++len) {
    if (SpaceAt(p + n - len, len) == len) return len;
  }
  return 0;
}

// Whether |bytes| are the first bytes, not all, of a white-space character.
bool StartsWhiteSpace(std::string_view bytes) {
  for (uint32_t space : kWhiteSpace) {
    std::string encoded;
    AppendUtf8(space, &encoded);
    if (encoded.size() > bytes.size() && encoded.compare(0, bytes.size(), bytes) == 0) return true;
  }
  return false;
}

// Length of the end of the |n| bytes at |p| that is the first part of a
// white-space character, cut short: more bytes could make it one.
size_t SpaceCutShortAtEnd(const unsigned char* p, size_t n) {
  for (size_t len = kLongestSpace - 1; len >= 1; --len) {
    if (len <= n &&
        StartsWhiteSpace(std::string_view(reinterpret_cast<const char*>(p + n - len), len)))
      return len;
  }
  return 0;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  size_t begin = 0, end = text.size();
  while (size_t len = SpaceAt(p + begin, end - begin)) begin += len;
  while (size_t len = SpaceBefore(p + begin, end - begin)) end -= len;
  return text.substr(begin, end - begin);
}

void TrimSpace(std::string* text) {
  std::string_view kept = TrimSpace(std::string_view(*text));
  size_t begin = static_cast<size_t>(kept.data() - text->data());
  text->erase(begin + kept.size());
  text->erase(0, begin);
}

bool IsWhiteSpace(uint32_t code_point) {
  // Most characters are printable ASCII, which holds none but the space.
  if (code_point > ' ' && code_point < 0x85) return false;
  for (uint32_t space : kWhiteSpace) {
    if (code_point == space) return true;
  }
  return false;
}

void StreamTrimmer::Feed(std::string_view piece, std::string* out) {
  std::string joined;
  if (!started_) {
    if (!lead_.empty()) {
      joined = lead_ + std::string(piece);
      piece = joined;
      lead_.clear();
    }
    auto p = reinterpret_cast<const unsigned char*>(piece.data());
    size_t begin = 0;
    while (size_t len = SpaceAt(p + begin, piece.size() - begin)) begin += len;
    piece.remove_prefix(begin);
    if (piece.empty()) return;
    // Only the start of what may still be white space: nothing yet.
    if (SpaceCutShortAtEnd(p + begin, piece.size()) == piece.size()) {
      lead_ = std::string(piece);
      return;
    }
    started_ = true;
  }
  out->append(piece);
  FollowEnd(piece);
}

void StreamTrimmer::FollowEnd(std::string_view piece) {
  const size_t n = piece.size();
  auto p = reinterpret_cast<const unsigned char*>(piece.data());
  // The white space at the end, looked for in |piece| alone while it is long
  // enough that no character it holds can have begun before it.
  size_t cut = 0, keep = n;
  if (n >= 2 * kLongestSpace) {
    cut = SpaceCutShortAtEnd(p, n);
    keep = n - cut;
    while (size_t len = SpaceBefore(p, keep)) keep -= len;
    if (keep >= kLongestSpace) {
      held_ = n - keep;
      cut_short_ = cut > 0;
      last_.assign(piece.substr(n - kLongestSpace));
      return;
    }
  }
  // Near the start of the piece: its first bytes may end a character that
  // began in the bytes handed on before it.
  std::string window = last_;
  const size_t base = window.size();
  window.append(piece.substr(0, keep));
  auto w = reinterpret_cast<const unsigned char*>(window.data());
  size_t j = window.size();
  if (n < 2 * kLongestSpace) {
    cut = SpaceCutShortAtEnd(w, j);
    j -= cut;
  }
  cut_short_ = cut > 0;
  while (size_t len = SpaceBefore(w, j)) j -= len;
  if (j >= base) {
    held_ = n - (j - base);
  } else {
    // All of |piece| may be dropped, and the white space before it that was
    // held already: the run goes on.
    held_ = std::max(held_, base - j) + n;
  }
  if (n >= kLongestSpace) {
    last_.assign(piece.substr(n - kLongestSpace));
  } else {
    last_.append(piece);
    if (last_.size() > kLongestSpace) last_.erase(0, last_.size() - kLongestSpace);
  }
}

size_t StreamTrimmer::Finish(std::string* out) {
  if (!started_) {
    // What waited at the start never became a white-space character: kept.
    if (!lead_.empty()) {
      out->append(lead_);
      started_ = true;
      lead_.clear();
    }
    return 0;
  }
  // A character cut short for good is kept, and the white space before it.
  size_t dropped = cut_short_ ? 0 : held_;
  held_ = 0;
  cut_short_ = false;
  return dropped;
}
