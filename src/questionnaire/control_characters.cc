/*
 * Finds control characters in answers, either to name them for a refusal line or to strip and
 * count them. Both walks use ControlAt, which matches ASCII controls byte by byte and, only when
 * UTF-8 is assumed, two-byte C1 sequences led by 0xC2; every other byte is passed over singly.
 */
#include "questionnaire/control_characters.h"

#include "base/utf8.h"

bool IsRefusedControl(uint32_t code_point) {
  return IsControl(code_point) && code_point != '\t' && code_point != '\n';
}

namespace {

// What the refusal calls a control: its usual name, or its code point.
std::string ControlName(uint32_t code_point) {
  switch (code_point) {
    case 0x00: return "NUL";
    case 0x07: return "BEL";
    case 0x08: return "BS";
    case 0x0D: return "CR";
    case 0x1B: return "ESC";
    case 0x7F: return "DEL";
    default: break;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "U+";
  // Four hex digits, highest first: 0x85 gives "U+0085".
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(code_point >> shift) & 0xF];
  return name;
}

// The control character at |at| and its length in bytes, or 0.
size_t ControlAt(std::string_view text, size_t at, bool utf8, uint32_t* code_point) {
  unsigned char byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    *code_point = byte;
    return IsRefusedControl(byte) ? 1 : 0;
  }
  // C1 in UTF-8 is 0xC2 then 0x80–0x9F; without utf8, such bytes may belong to another encoding's
  // characters.
  if (!utf8 || byte != 0xC2) return 0;
  size_t length = DecodeUtf8(text.substr(at), code_point);
  return length == 2 && IsRefusedControl(*code_point) ? 2 : 0;
}

}  // namespace

std::optional<std::string> RefusedControls(std::string_view answer, bool utf8) {
  constexpr int kNamed = 4;
  std::string names;
  int found = 0;
  for (size_t at = 0; at < answer.size();) {
    uint32_t code_point;
    size_t length = ControlAt(answer, at, utf8, &code_point);
    if (length == 0) {
      ++at;
      continue;
    }
    std::string name = ControlName(code_point);
    // Each named once: a pasted colour sequence holds many ESCs.
    if (names.find(name) == std::string::npos) {
      // A fifth distinct name ends the scan with an ellipsis: five different controls show four
      // names then "…".
      if (++found > kNamed) {
        names += " …";
        break;
      }
      if (!names.empty()) names += ' ';
      names += name;
    }
    at += length;
  }
  if (names.empty()) return std::nullopt;
  return names;
}

std::string WithoutControls(std::string_view text, size_t* dropped) {
  std::string kept;
  kept.reserve(text.size());
  *dropped = 0;
  for (size_t at = 0; at < text.size();) {
    uint32_t code_point;
    // Always treats the text as UTF-8, so C1 sequences are dropped too.
    if (size_t length = ControlAt(text, at, true, &code_point)) {
      ++*dropped;
      at += length;
    } else {
      kept += text[at++];
    }
  }
  return kept;
}
