#include "commit/terminal_safe_text.h"

#include "base/utf8.h"

namespace {

constexpr char kEscape = '\x1b';

bool IsColourParameter(char byte) {
  return (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
}

}  // namespace

void TerminalSafeText::Feed(std::string_view bytes, std::string* out) {
  for (char byte : bytes) Take(byte, out);
}

void TerminalSafeText::Take(char byte, std::string* out) {
  const unsigned char value = static_cast<unsigned char>(byte);
  const Held held = held_;
  held_ = Held::kNothing;
  switch (held) {
    case Held::kNothing: break;
    case Held::kCarriageReturn:
      if (byte == '\n') {
        out->append("\r\n");
        return;
      }
      out->append(kReplacementMark);
      break;
    case Held::kC1Lead:
      // C1 written in UTF-8 (U+0080 to U+009F: CSI, OSC, NEL ...).
      if (value >= 0x80 && value <= 0x9F) {
        out->append(kReplacementMark);
        return;
      }
      out->push_back('\xC2');
      break;
    case Held::kEscape:
      if (byte == '[') {
        held_ = Held::kColour;
        parameters_.clear();
        return;
      }
      out->append(kReplacementMark);
      break;
    case Held::kColour:
      if (IsColourParameter(byte) && parameters_.size() < kLongestColour) {
        held_ = Held::kColour;
        parameters_ += byte;
        return;
      }
      if (byte == 'm') {
        out->append("\x1b[");
        out->append(parameters_);
        out->push_back('m');
        coloured_ = true;
        return;
      }
      out->append(kReplacementMark);
      out->push_back('[');
      out->append(parameters_);
      break;
  }
  // The byte after what was held starts afresh.
  if (byte == kEscape) {
    held_ = Held::kEscape;
  } else if (byte == '\r') {
    held_ = Held::kCarriageReturn;
  } else if (value == 0xC2) {
    held_ = Held::kC1Lead;
  } else if ((value < 0x20 && byte != '\t' && byte != '\n') || value == 0x7F) {
    out->append(kReplacementMark);
  } else {
    out->push_back(byte);
  }
}

void TerminalSafeText::Finish(std::string* out) {
  switch (held_) {
    case Held::kNothing: break;
    // A last CR is white space that the trimming takes; a lead byte alone
    // is not UTF-8, which the terminal shows as a mark.
    case Held::kCarriageReturn: out->push_back('\r'); break;
    case Held::kC1Lead: out->push_back('\xC2'); break;
    case Held::kEscape: out->append(kReplacementMark); break;
    case Held::kColour:
      out->append(kReplacementMark);
      out->push_back('[');
      out->append(parameters_);
      break;
  }
  held_ = Held::kNothing;
}
