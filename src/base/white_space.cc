#include "base/white_space.h"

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
