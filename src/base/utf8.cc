#include "base/utf8.h"

#include <algorithm>

namespace {

// The length of the sequence that |lead| starts, and the bounds of its
// second byte, which rule out overlong forms, surrogates and values past
// U+10FFFF. 0 for a byte that starts no sequence.
size_t SequenceLength(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) *low = 0xA0;   // overlong
    if (lead == 0xED) *high = 0x9F;  // surrogates
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) *low = 0x90;   // overlong
    if (lead == 0xF4) *high = 0x8F;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Whether the bytes after the lead that |text| has (up to |length|) fit.
bool TailFits(std::string_view text, size_t length, unsigned char low, unsigned char high) {
  for (size_t i = 1; i < length && i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (i == 1 ? byte < low || byte > high : (byte & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

size_t DecodeUtf8(std::string_view text, uint32_t* code_point) {
  unsigned char lead = static_cast<unsigned char>(text[0]);
  unsigned char low, high;
  size_t length = SequenceLength(lead, &low, &high);
  if (length == 0 || text.size() < length || !TailFits(text, length, low, high)) return 0;
  uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i)
    value = value << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  *code_point = value;
  return length;
}

void AppendUtf8(uint32_t code_point, std::string* out) {
  auto put = [out](uint32_t byte) { out->push_back(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | code_point >> 6);
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | code_point >> 12);
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | code_point >> 18);
    put(0x80 | (code_point >> 12 & 0x3F));
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

bool IsCutShortUtf8(std::string_view text) {
  if (text.empty()) return false;
  unsigned char low, high;
  size_t length = SequenceLength(static_cast<unsigned char>(text[0]), &low, &high);
  return length > text.size() && TailFits(text, length, low, high);
}

size_t CutShortTailLength(std::string_view text) {
  // A sequence is at most four bytes, so a cut-short one at most three.
  for (size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::string_view tail = text.substr(text.size() - length);
    if (!IsContinuationByte(tail[0])) return IsCutShortUtf8(tail) ? length : 0;
  }
  return 0;
}

size_t CodePointBoundaryAtOrAfter(std::string_view text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return std::min(offset, text.size());
  for (size_t length = 1; length <= 3 && length <= offset; ++length) {
    if (IsContinuationByte(text[offset - length])) continue;
    uint32_t code_point;
    size_t whole = DecodeUtf8(text.substr(offset - length), &code_point);
    return whole > length ? offset - length + whole : offset;
  }
  return offset;
}

size_t CodePointStartAtOrBefore(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  for (size_t back = 0; back <= 3 && back <= offset; ++back) {
    if (IsContinuationByte(text[offset - back])) continue;
    if (back == 0) return offset;
    uint32_t code_point;
    size_t length = DecodeUtf8(text.substr(offset - back), &code_point);
    return length > back ? offset - back : offset;
  }
  return offset;
}

size_t CodePointStartBefore(std::string_view text, size_t offset) {
  for (size_t length = 1; length <= 4 && length <= offset; ++length) {
    if (IsContinuationByte(text[offset - length])) continue;
    uint32_t code_point;
    bool whole = DecodeUtf8(text.substr(offset - length), &code_point) == length;
    return whole ? offset - length : offset - 1;
  }
  return offset - 1;
}

size_t CodePointAt(std::string_view text, size_t offset, uint32_t* code_point) {
  size_t length = DecodeUtf8(text.substr(offset), code_point);
  if (length > 0) return length;
  *code_point = kNotUtf8;
  return 1;
}
