#include "base/white_space.h"

namespace {

// Length in bytes of the white-space character that |p| (|n| bytes) starts
// with, or 0 if it does not start with one.
size_t SpaceAt(const unsigned char* p, size_t n) {
  if (n == 0) return 0;
  switch (p[0]) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ': return 1;
    case 0xC2:  // U+0085, U+00A0
      return n >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return n >= 3 && p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    case 0xE2:
      if (n < 3) return 0;
      if (p[1] == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        unsigned char c = p[2];
        return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
      }
      // U+205F
      return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return n >= 3 && p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    default: return 0;
  }
}

// Length of the white-space character that ends the |n| bytes at |p|, or 0.
// A valid sequence at the end is a character whatever precedes it, because
// its lead byte cannot be a continuation of anything before.
size_t SpaceBefore(const unsigned char* p, size_t n) {
  for (size_t len = 1; len <= 3 && len <= n; ++len) {
    if (SpaceAt(p + n - len, len) == len) return len;
  }
  return 0;
}

// Length of the end of the |n| bytes at |p| that is the first part of a
// white-space character, cut short: more bytes could make it one.
size_t SpaceCutShortAtEnd(const unsigned char* p, size_t n) {
  for (size_t len = 2; len >= 1; --len) {
    if (len > n) continue;
    const unsigned char* q = p + n - len;
    switch (q[0]) {
      case 0xC2:
        if (len == 1) return 1;
        break;
      case 0xE1:
        if (len == 1 || q[1] == 0x9A) return len;
        break;
      case 0xE2:
        if (len == 1 || q[1] == 0x80 || q[1] == 0x81) return len;
        break;
      case 0xE3:
        if (len == 1 || q[1] == 0x80) return len;
        break;
      default: break;
    }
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
  switch (code_point) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return code_point >= 0x2000 && code_point <= 0x200A;
  }
}

void StreamTrimmer::Feed(std::string_view piece, std::string* out) {
  held_ += piece;
  auto bytes = [this] { return reinterpret_cast<const unsigned char*>(held_.data()); };
  if (!started_) {
    size_t begin = 0;
    while (size_t len = SpaceAt(bytes() + begin, held_.size() - begin)) begin += len;
    held_.erase(0, begin);
    // Nothing yet, or only the start of what may still be white space.
    if (held_.empty() || SpaceCutShortAtEnd(bytes(), held_.size()) == held_.size()) return;
    started_ = true;
  }
  const unsigned char* p = bytes();
  size_t n = held_.size();
  size_t keep = n - SpaceCutShortAtEnd(p, n);
  while (size_t len = SpaceBefore(p, keep)) keep -= len;
  out->append(held_, 0, keep);
  held_.erase(0, keep);
}

void StreamTrimmer::Finish(std::string* out) {
  // What is held is white space after the last kept character, perhaps
  // followed by bytes that never became a character; those are kept, and
  // with them the white space before them.
  std::string_view rest = held_;
  auto p = reinterpret_cast<const unsigned char*>(rest.data());
  size_t end = rest.size();
  while (size_t len = SpaceBefore(p, end)) end -= len;
  out->append(rest.substr(0, end));
  started_ = started_ || end > 0;
  held_.clear();
}
