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
// are and the first three (0 where one is left out). False for anything but
// digits and semicolons, which no key sends in a form read here.
bool ParseParameters(std::string_view bytes, int* count, int values[3]) {
  values[0] = values[1] = values[2] = 0;
  size_t field = 0;
  for (char c : bytes) {
    if (c == ';') {
      ++field;
    } else if (c >= '0' && c <= '9') {
      // Saturated: past any code point, so a huge number is no key.
      if (field < 3 && values[field] < 10000000) values[field] = values[field] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  *count = bytes.empty() ? 0 : static_cast<int>(std::min<size_t>(field + 1, 100));
  return true;
}

bool AllDigits(std::string_view bytes) {
  for (char c : bytes) {
    if (c < '0' || c > '9') return false;
  }
  return !bytes.empty();
}

void Push(KeyKind kind, std::vector<Key>* keys) { keys->push_back(Key{kind, {}}); }

// What Alt with |byte| (ESC and it) is, for the bytes that are a key of
// their own after ESC; kControl for the others.
KeyKind AltKey(unsigned char byte) {
  switch (byte) {
    case 'b':
    case 'B': return KeyKind::kWordLeft;
    case 'f':
    case 'F': return KeyKind::kWordRight;
    case 'd':
    case 'D': return KeyKind::kKillWordAfter;
    case 0x08:
    case 0x7F: return KeyKind::kKillWordBefore;
    case 0x0D: return KeyKind::kLineBreak;
    default: return KeyKind::kControl;
  }
}

// The control byte that Ctrl with the key |code| sends in the legacy form
// (Ctrl-A 0x01, Ctrl-[ ESC, Ctrl-Space and Ctrl-@ NUL, Ctrl-? DEL), or -1
// for a key that sends none.
int ControlByteOf(int code) {
  if (code >= 'a' && code <= 'z') return code - 'a' + 1;
  if (code >= '@' && code <= '_') return code - '@';  // @ A-Z [ \ ] ^ _
  if (code == ' ') return 0;
  if (code == '?') return 0x7F;
  return -1;
}

// How C1 controls, as U+0080 to U+009F, begin in UTF-8.
constexpr char kC1Lead = '\xC2';
bool IsC1Second(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

}  // namespace

KeyKind ControlKey(unsigned char byte) {
  switch (byte) {
    case 0x01: return KeyKind::kHome;
    case 0x02: return KeyKind::kLeft;
    case 0x04: return KeyKind::kCtrlD;
    case 0x05: return KeyKind::kEnd;
    case 0x06: return KeyKind::kRight;
    case 0x08:
    case 0x7F: return KeyKind::kBackspace;
    case 0x09: return KeyKind::kTab;
    case 0x0A: return KeyKind::kLineFeed;
    case 0x0B: return KeyKind::kKillToEnd;
    case 0x0C: return KeyKind::kRedraw;
    case 0x0D: return KeyKind::kEnter;
    case 0x0E: return KeyKind::kDown;
    case 0x10: return KeyKind::kUp;
    case 0x15: return KeyKind::kKillToStart;
    case 0x17: return KeyKind::kKillWhiteSpaceWord;
    case 0x19: return KeyKind::kYank;
    default: return KeyKind::kControl;  // a control key the editor has no use for
  }
}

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
  if (byte == 0x1B) {
    state_ = State::kEscape;
    meta_ = false;
    return;
  }
  // The line feed of a carriage return and line feed ends the same line.
  if (byte == 0x0A && after_cr) return;
  after_cr_ = byte == 0x0D;
  KeyKind kind = ControlKey(byte);
  if (kind != KeyKind::kControl) Push(kind, keys);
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
    default:
      if (KeyKind kind = AltKey(byte); kind != KeyKind::kControl) {
        Push(kind, keys);
        return;
      }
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
  int count, values[3];
  if (overlong_ || !ParseParameters(sequence_, &count, values)) return;
  int first = values[0], second = values[1];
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
    case 'u':
      // The kitty keyboard protocol: the key's code point, and its modifier.
      if (count >= 1) ExtendedKey(first, count >= 2 ? second : 1, keys);
      return;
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
  if (final_byte == '~' && count == 3 && first == 27) {
    // xterm's modifyOtherKeys: 27, the modifier, the key's code point.
    ExtendedKey(values[2], second, keys);
    return;
  }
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
  int count, values[3];
  if (overlong_ || !ParseParameters(sequence_, &count, values)) return;
  int first = values[0], second = values[1];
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

void KeyDecoder::ExtendedKey(int code, int modifier, std::vector<Key>* keys) {
  // Caps Lock and Num Lock (64, 128) change no key here; Super, Hyper and
  // Meta (8, 16, 32) make keys the editor has no use for.
  int held = std::max(modifier - 1, 0) & ~(64 | 128);
  if ((held & ~7) != 0) return;
  bool alt = (held & 2) != 0, ctrl = (held & 4) != 0;
  switch (code) {
    case 13:
    case 57414:  // keypad Enter
      if (held == 0)
        Push(KeyKind::kEnter, keys);
      else if (!ctrl)  // Shift-Enter, Alt-Enter, both
        Push(KeyKind::kLineBreak, keys);
      return;
    case 9:
      if (held == 0) Push(KeyKind::kTab, keys);
      return;
    case 8:
    case 127:
      if (alt)
        Push(KeyKind::kKillWordBefore, keys);
      else
        Push(KeyKind::kBackspace, keys);  // Ctrl-Backspace sends ^H otherwise
      return;
    case 27: return;  // Escape, which is nothing here
    default: break;
  }
  if (ctrl) {
    int byte = ControlByteOf(code);
    if (byte < 0) return;
    if (alt) {
      if (KeyKind kind = AltKey(static_cast<unsigned char>(byte)); kind != KeyKind::kControl)
        Push(kind, keys);
      return;
    }
    keys->push_back(Key{KeyKind::kControl, std::string(1, static_cast<char>(byte))});
    return;
  }
  if (alt) {
    if (code < 0x80) {
      if (KeyKind kind = AltKey(static_cast<unsigned char>(code)); kind != KeyKind::kControl)
        Push(kind, keys);
    }
    return;
  }
  // A text key sent in this form: its character, plain; with Shift (and
  // nothing else) it would be the shifted one, which the form does not say.
  if (held != 0) return;
  if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return;
  std::string text;
  AppendUtf8(static_cast<uint32_t>(code), &text);
  keys->push_back(Key{KeyKind::kText, std::move(text)});
}

void KeyDecoder::EmitText(bool keep_cut_short, std::vector<Key>* keys) {
  size_t keep = keep_cut_short ? CutShortTailLength(text_) : 0;
  if (text_.size() == keep) return;
  std::string_view ready(text_.data(), text_.size() - keep);
  // A C1 control is Alt with the control 0x80 below it (see the class
  // comment); the text around it stays text.
  size_t from = 0;
  for (size_t at = ready.find(kC1Lead); at != std::string_view::npos;
       at = ready.find(kC1Lead, at + 1)) {
    if (at + 1 >= ready.size() || !IsC1Second(static_cast<unsigned char>(ready[at + 1]))) continue;
    if (at > from) keys->push_back(Key{KeyKind::kText, std::string(ready.substr(from, at - from))});
    KeyKind kind = AltKey(static_cast<unsigned char>(ready[at + 1]) - 0x80);
    if (kind != KeyKind::kControl) Push(kind, keys);
    from = at + 2;
  }
  if (from < ready.size()) keys->push_back(Key{KeyKind::kText, std::string(ready.substr(from))});
  text_.erase(0, ready.size());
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
