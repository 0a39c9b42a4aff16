#include "terminal/line_buffer.h"

#include <stdint.h>

#include <algorithm>

#include "base/grapheme.h"
#include "base/utf8.h"
#include "base/white_space.h"

namespace {

// The first character boundary at or after |offset|. An edit can leave the
// cursor inside a character: bytes typed before stray continuation bytes
// complete a code point with them, a letter typed before a lone combining
// mark takes the mark, a regional indicator typed before another makes a
// flag with it. The cursor then goes after that character.
size_t BoundaryAtOrAfter(std::string_view text, size_t offset) {
  if (offset == 0 || offset >= text.size()) return std::min(offset, text.size());
  return NextClusterEnd(text, PreviousClusterStart(text, offset));
}

// Letters and digits, as readline sees them in a UTF-8 locale: ASCII letters
// and digits, and every other character but white space and punctuation.
bool IsWordCodePoint(uint32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= '0' && code_point <= '9') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= 'a' && code_point <= 'z');
  }
  if (code_point == kNotUtf8 || IsControl(code_point) || IsWhiteSpace(code_point)) return false;
  struct Range {
    uint32_t first, last;
  };
  static constexpr Range kPunctuation[] = {
      {0x2000, 0x206F},  // general punctuation: quotes, dashes, ellipsis
      {0x3000, 0x303F},  // CJK symbols and punctuation: 、。「」
      {0xFF01, 0xFF0F},  // fullwidth ！＂＃…／
      {0xFF1A, 0xFF20},  // fullwidth ：；＜＝＞？＠
      {0xFF3B, 0xFF40},  // fullwidth ［＼］＾＿｀
      {0xFF5B, 0xFF65},  // fullwidth ｛｜｝～ and halfwidth 。「」、・
  };
  for (const Range& range : kPunctuation) {
    if (code_point >= range.first && code_point <= range.last) return false;
  }
  return true;
}

bool IsWordCharacterAt(std::string_view text, size_t offset) {
  uint32_t code_point;
  CodePointAt(text, offset, &code_point);
  return IsWordCodePoint(code_point);
}

bool IsWhiteSpaceAt(std::string_view text, size_t offset) {
  uint32_t code_point;
  CodePointAt(text, offset, &code_point);
  return code_point != kNotUtf8 && IsWhiteSpace(code_point);
}

// Where backward-word goes from |offset|: back over characters that are not
// word characters, then back over word characters.
size_t WordStartBefore(std::string_view text, size_t offset) {
  while (offset > 0) {
    size_t previous = PreviousCharacter(text, offset);
    if (IsWordCharacterAt(text, previous)) break;
    offset = previous;
  }
  while (offset > 0) {
    size_t previous = PreviousCharacter(text, offset);
    if (!IsWordCharacterAt(text, previous)) break;
    offset = previous;
  }
  return offset;
}

// Where forward-word goes from |offset|: over characters that are not word
// characters, then over word characters, to the end of the word.
size_t WordEndAfter(std::string_view text, size_t offset) {
  while (offset < text.size() && !IsWordCharacterAt(text, offset))
    offset = NextCharacter(text, offset);
  while (offset < text.size() && IsWordCharacterAt(text, offset))
    offset = NextCharacter(text, offset);
  return offset;
}

// Where ^W starts its kill: back over white space, then back over what is
// not white space.
size_t WhiteSpaceWordStartBefore(std::string_view text, size_t offset) {
  while (offset > 0) {
    size_t previous = PreviousCharacter(text, offset);
    if (!IsWhiteSpaceAt(text, previous)) break;
    offset = previous;
  }
  while (offset > 0) {
    size_t previous = PreviousCharacter(text, offset);
    if (IsWhiteSpaceAt(text, previous)) break;
    offset = previous;
  }
  return offset;
}

// Inserts |bytes| at the cursor, the cursor after them. Returns the length
// of what the text before and after have in common at the start.
size_t Insert(LineBuffer* buffer, std::string_view bytes) {
  std::string& text = buffer->text;
  if (bytes.empty()) return text.size();
  size_t at = buffer->cursor;
  // The new text is text[0, at) + bytes + text[at, end): compare it with the
  // old from |at| on.
  size_t same = 0;
  while (at + same < text.size()) {
    char now = same < bytes.size() ? bytes[same] : text[at + same - bytes.size()];
    if (now != text[at + same]) break;
    ++same;
  }
  text.insert(at, bytes);
  buffer->cursor = BoundaryAtOrAfter(text, at + bytes.size());
  return at + same;
}

// Erases text[from, to), the cursor where the erased bytes were. Returns the
// length of what the text before and after have in common at the start.
size_t Erase(LineBuffer* buffer, size_t from, size_t to) {
  std::string& text = buffer->text;
  if (from == to) return text.size();
  size_t same = 0;
  while (to + same < text.size() && text[to + same] == text[from + same]) ++same;
  text.erase(from, to - from);
  buffer->cursor = BoundaryAtOrAfter(text, from);
  return from + same;
}

// Erases text[from, to) into |killed|: after the last kill's text if this
// kill goes on from it forward, in front of it if backward.
size_t Kill(LineBuffer* buffer, size_t from, size_t to, bool forward, bool after_kill) {
  if (from == to) {
    buffer->killing = after_kill;  // neither ends a run of kills nor starts one
    return buffer->text.size();
  }
  std::string_view taken = std::string_view(buffer->text).substr(from, to - from);
  if (!after_kill) {
    buffer->killed.assign(taken);
  } else if (forward) {
    buffer->killed.append(taken);
  } else {
    buffer->killed.insert(0, taken);
  }
  buffer->killing = true;
  return Erase(buffer, from, to);
}

}  // namespace

size_t NextCharacter(std::string_view text, size_t offset) { return NextClusterEnd(text, offset); }

size_t PreviousCharacter(std::string_view text, size_t offset) {
  return PreviousClusterStart(text, offset);
}

size_t ApplyKey(LineBuffer* buffer, const Key& key) {
  const std::string& text = buffer->text;
  buffer->cursor = BoundaryAtOrAfter(text, buffer->cursor);
  size_t cursor = buffer->cursor;
  bool after_kill = buffer->killing;
  buffer->killing = false;
  switch (key.kind) {
    case KeyKind::kText:
    case KeyKind::kPaste: return Insert(buffer, key.text);
    case KeyKind::kYank: return Insert(buffer, buffer->killed);
    case KeyKind::kLeft: buffer->cursor = PreviousCharacter(text, cursor); break;
    case KeyKind::kRight: buffer->cursor = NextCharacter(text, cursor); break;
    case KeyKind::kHome: buffer->cursor = 0; break;
    case KeyKind::kEnd: buffer->cursor = text.size(); break;
    case KeyKind::kWordLeft: buffer->cursor = WordStartBefore(text, cursor); break;
    case KeyKind::kWordRight: buffer->cursor = WordEndAfter(text, cursor); break;
    case KeyKind::kBackspace: return Erase(buffer, PreviousCharacter(text, cursor), cursor);
    case KeyKind::kDelete:
    case KeyKind::kCtrlD: return Erase(buffer, cursor, NextCharacter(text, cursor));
    case KeyKind::kKillToEnd: return Kill(buffer, cursor, text.size(), true, after_kill);
    case KeyKind::kKillToStart: return Kill(buffer, 0, cursor, false, after_kill);
    case KeyKind::kKillWhiteSpaceWord:
      return Kill(buffer, WhiteSpaceWordStartBefore(text, cursor), cursor, false, after_kill);
    case KeyKind::kKillWordBefore:
      return Kill(buffer, WordStartBefore(text, cursor), cursor, false, after_kill);
    case KeyKind::kKillWordAfter:
      return Kill(buffer, cursor, WordEndAfter(text, cursor), true, after_kill);
    case KeyKind::kEnter:
    case KeyKind::kUp:
    case KeyKind::kDown:
    case KeyKind::kTab:
    case KeyKind::kLineBreak:
    case KeyKind::kLineFeed:
    case KeyKind::kControl:
    case KeyKind::kRedraw: break;
  }
  return text.size();
}
