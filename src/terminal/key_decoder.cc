#include "terminal/key_decoder.h"

#include <algorithm>

#include "base/utf8.h"

namespace {

// No key's sequence comes near this; a longer one is skipped, not kept.
constexpr size_t kLongestSequence = 32;

// What ends a bracketed paste.
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool IsTextByte(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

// The numbers of a sequence's parameter bytes such as "1;5": how many there
// are and the first two (0 where one is left out). False for anything but
// digits and semicolons, which no key sends.
bool ParseParameters(std::string_view bytes, int* count, int* first, int* second) {
  int values[2] = {0, 0};
  size_t field = 0;
  for (char c : bytes) {
    if (c == ';') {
      ++field;
    } else if (c >= '0' && c <= '9') {
      if (field < 2 && values[field] < 10000) values[field] = values[field] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  *count = bytes.empty() ? 0 : static_cast<int>(std::min<size_t>(field + 1, 100));
  *first = values[0];
  *second = values[1];
  return true;
}

bool AllDigits(std::string_view bytes) {
  for (char c : bytes) {
    if (c < '0' || c > '9') return false;
  }
  return !bytes.empty();
}

void Push(KeyKind kind, std::vector<Key>* keys) { keys->push_back(Key{kind, {}}); }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>* keys) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (state_ == State::kPaste) {
      i += TakePasted(bytes.substr(i), keys);
      continue;
    }
    if (state_ == State::kText) {
      // A run of text in one piece.
      size_t end = i;
      while (end < bytes.size() && IsTextByte(static_cast<unsigned char>(bytes[end]))) ++end;
      if (end > i) {
        text_.append(bytes.substr(i, end - i));
        after_cr_ = false;
        i = end;
        continue;
      }
    }
    Decode(static_cast<unsigned char>(bytes[i++]), keys);
  }
  EmitText(true, keys);
}

void KeyDecoder::Flush(std::vector<Key>* keys) {
  if (state_ == State::kPaste) {
    size_t ready = paste_.size() - PasteKeptBack();
    if (ready == 0) return;
    keys->push_back(Key{KeyKind::kPaste, paste_.substr(0, ready)});
    paste_.erase(0, ready);
    return;
  }
  state_ = State::kText;
  meta_ = false;
  after_cr_ = false;
  sequence_.clear();
  EmitText(false, keys);
}

void KeyDecoder::Decode(unsigned char byte, std::vector<Key>* keys) {
  switch (state_) {
    case State::kText:
      if (IsTextByte(byte)) {
        text_ += static_cast<char>(byte);
        after_cr_ = false;
      } else {
        EmitText(false, keys);
        DecodeControl(byte, keys);
      }
      return;
    case State::kEscape: DecodeAfterEscape(byte, keys); return;
    case State::kCsi:
    case State::kSs3:
    case State::kConsoleFunction: DecodeSequence(byte, keys); return;
    case State::kPaste: {
      char one = static_cast<char>(byte);
      TakePasted(std::string_view(&one, 1), keys);
      return;
    }
  }
}

void KeyDecoder::DecodeControl(unsigned char byte, std::vector<Key>* keys) {
  bool after_cr = after_cr_;
  after_cr_ = false;
  switch (byte) {
    case 0x01: Push(KeyKind::kHome, keys); break;
    case 0x02: Push(KeyKind::kLeft, keys); break;
    case 0x04: Push(KeyKind::kCtrlD, keys); break;
    case 0x05: Push(KeyKind::kEnd, keys); break;
    case 0x06: Push(KeyKind::kRight, keys); break;
    case 0x08:
    case 0x7F: Push(KeyKind::kBackspace, keys); break;
    case 0x09: Push(KeyKind::kTab, keys); break;
    case 0x0A:
      // The line feed of a carriage return and line feed ends the same line.
      if (!after_cr) Push(KeyKind::kEnter, keys);
      break;
    case 0x0B: Push(KeyKind::kKillToEnd, keys); break;
    case 0x0C: Push(KeyKind::kRedraw, keys); break;
    case 0x0D:
      Push(KeyKind::kEnter, keys);
      after_cr_ = true;
      break;
    case 0x0E: Push(KeyKind::kDown, keys); break;
    case 0x10: Push(KeyKind::kUp, keys); break;
    case 0x15: Push(KeyKind::kKillToStart, keys); break;
    case 0x17: Push(KeyKind::kKillWhiteSpaceWord, keys); break;
    case 0x19: Push(KeyKind::kYank, keys); break;
    case 0x1B:
      state_ = State::kEscape;
      meta_ = false;
      break;
    default: break;  // a control key the editor has no use for
  }
}

void KeyDecoder::DecodeAfterEscape(unsigned char byte, std::vector<Key>* keys) {
  state_ = State::kText;
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      sequence_.clear();
      overlong_ = false;
      return;
    case 'O':
      state_ = State::kSs3;
      sequence_.clear();
      overlong_ = false;
      return;
    case 0x1B:
      // A meta prefix: the key after it was pressed with Alt.
      state_ = State::kEscape;
      meta_ = true;
      return;
    case 'b':
    case 'B': Push(KeyKind::kWordLeft, keys); return;
    case 'f':
    case 'F': Push(KeyKind::kWordRight, keys); return;
    case 'd':
    case 'D': Push(KeyKind::kKillWordAfter, keys); return;
    case 0x08:
    case 0x7F: Push(KeyKind::kKillWordBefore, keys); return;
    case 0x0D: Push(KeyKind::kLineBreak, keys); return;
    default:
      // Alt with a key the editor has no use for is nothing, but the bytes of
      // a non-ASCII character are text: taking one of them would leave the
      // others behind as broken bytes.
      if (byte >= 0x80) Decode(byte, keys);
      return;
  }
}

void KeyDecoder::DecodeSequence(unsigned char byte, std::vector<Key>* keys) {
  if (!IsTextByte(byte) || byte >= 0x80) {
    // No sequence holds such a byte: the unfinished one is dropped, and the
    // byte counts as it would after any key (a control key, a new ESC, text).
    state_ = State::kText;
    Decode(byte, keys);
    return;
  }
  if (state_ == State::kConsoleFunction) {  // the letter that names the key
    state_ = State::kText;
    return;
  }
  if (state_ == State::kCsi && byte == '[' && sequence_.empty()) {
    state_ = State::kConsoleFunction;
    return;
  }
  // rxvt ends Shift-Delete, Shift-Home and Shift-End with '$', which is no
  // final byte anywhere else: waiting for one would swallow the next key.
  bool rxvt_shifted = byte == '$' && state_ == State::kCsi && AllDigits(sequence_);
  if (byte >= 0x40 || rxvt_shifted) {
    bool csi = state_ == State::kCsi;
    state_ = State::kText;
    if (csi) {
      FinishCsi(byte, keys);
    } else {
      FinishSs3(byte, keys);
    }
    return;
  }
  // A parameter or intermediate byte.
  if (sequence_.size() < kLongestSequence) {
    sequence_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::FinishCsi(unsigned char final_byte, std::vector<Key>* keys) {
  int count, first, second;
  if (overlong_ || !ParseParameters(sequence_, &count, &first, &second)) return;
  // The modifier of an arrow: 1;5 in xterm's form, a lone 5 in the older one.
  int modifier = count >= 2 ? second : count == 1 ? first : 1;
  bool word = meta_ || modifier == 3 || modifier == 5 || modifier == 7;  // Alt, Ctrl, both
  switch (final_byte) {
    case 'A': Push(KeyKind::kUp, keys); return;
    case 'B': Push(KeyKind::kDown, keys); return;
    case 'C': Push(word ? KeyKind::kWordRight : KeyKind::kRight, keys); return;
    case 'D': Push(word ? KeyKind::kWordLeft : KeyKind::kLeft, keys); return;
    case 'H': Push(KeyKind::kHome, keys); return;
    case 'F': Push(KeyKind::kEnd, keys); return;
    default: break;
  }
  if (count == 0) {
    // rxvt's Shift with an arrow.
    switch (final_byte) {
      case 'a': Push(KeyKind::kUp, keys); return;
      case 'b': Push(KeyKind::kDown, keys); return;
      case 'c': Push(KeyKind::kRight, keys); return;
      case 'd': Push(KeyKind::kLeft, keys); return;
      default: return;
    }
  }
  // Keys numbered before the final byte: '~' plain or with xterm's
  // modifiers; rxvt's '^' with Ctrl, '$' with Shift and '@' with both.
  if (final_byte != '~' && final_byte != '^' && final_byte != '$' && final_byte != '@') return;
  if (final_byte == '~' && count == 1 && first == 200) {
    state_ = State::kPaste;
    paste_.clear();
    return;
  }
  switch (first) {
    case 1:
    case 7: Push(KeyKind::kHome, keys); return;
    case 4:
    case 8: Push(KeyKind::kEnd, keys); return;
    case 3: Push(KeyKind::kDelete, keys); return;
    default: return;  // Insert, Page Up and Down, function keys, a paste's stray end marker
  }
}

void KeyDecoder::FinishSs3(unsigned char final_byte, std::vector<Key>* keys) {
  int count, first, second;
  if (overlong_ || !ParseParameters(sequence_, &count, &first, &second)) return;
  int modifier = count >= 2 ? second : count == 1 ? first : 1;
  bool word = meta_ || modifier == 3 || modifier == 5 || modifier == 7;
  switch (final_byte) {
    case 'A':
    case 'a': Push(KeyKind::kUp, keys); return;  // 'a', 'b': rxvt's Ctrl with an arrow
    case 'B':
    case 'b': Push(KeyKind::kDown, keys); return;
    case 'C': Push(word ? KeyKind::kWordRight : KeyKind::kRight, keys); return;
    case 'D': Push(word ? KeyKind::kWordLeft : KeyKind::kLeft, keys); return;
    case 'c': Push(KeyKind::kWordRight, keys); return;
    case 'd': Push(KeyKind::kWordLeft, keys); return;
    case 'H': Push(KeyKind::kHome, keys); return;
    case 'F': Push(KeyKind::kEnd, keys); return;
    case 'M': Push(KeyKind::kEnter, keys); return;  // keypad Enter
    default: return;                                // function and keypad keys
  }
}

void KeyDecoder::EmitText(bool keep_cut_short, std::vector<Key>* keys) {
  size_t keep = keep_cut_short ? CutShortTailLength(text_) : 0;
  if (text_.size() == keep) return;
  keys->push_back(Key{KeyKind::kText, text_.substr(0, text_.size() - keep)});
  text_.erase(0, text_.size() - keep);
}

size_t KeyDecoder::TakePasted(std::string_view bytes, std::vector<Key>* keys) {
  size_t before = paste_.size();
  paste_.append(bytes);
  // The marker may have begun in the bytes taken before these.
  size_t from = before - std::min(before, kPasteEnd.size() - 1);
  size_t end = paste_.find(kPasteEnd, from);
  if (end == std::string::npos) return bytes.size();
  size_t used = end + kPasteEnd.size() - before;
  paste_.resize(end);
  if (!paste_.empty()) keys->push_back(Key{KeyKind::kPaste, std::move(paste_)});
  paste_.clear();
  state_ = State::kText;
  after_cr_ = false;
  return used;
}

size_t KeyDecoder::PasteKeptBack() const {
  std::string_view paste = paste_;
  size_t keep = CutShortTailLength(paste);
  if (!paste.empty() && paste.back() == '\r') keep = std::max<size_t>(keep, 1);
  for (size_t n = std::min(paste.size(), kPasteEnd.size() - 1); n > keep; --n) {
    if (paste.ends_with(kPasteEnd.substr(0, n))) return n;
  }
  return keep;
}
