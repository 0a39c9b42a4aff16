#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

// The UTF-8 rules every part of the program goes by. Text is UTF-8 bytes
// that are kept as they are; a byte that is not part of a valid sequence is
// a character of its own wherever one is counted or shown.

// Decodes the UTF-8 sequence at the start of |text| (non-empty). Returns its
// length in bytes and sets |code_point|, or returns 0 if it is not valid
// (overlong, a surrogate, above U+10FFFF, cut short or a stray byte).
size_t DecodeUtf8(std::string_view text, uint32_t* code_point);

// Appends the UTF-8 form of |code_point| (at most U+10FFFF) to |out|.
void AppendUtf8(uint32_t code_point, std::string* out);

// Whether |text| is the start of a valid sequence that more bytes would
// complete: a lead byte and fewer continuation bytes than it needs.
bool IsCutShortUtf8(std::string_view text);

// How many bytes at the end of |text| are such a start: a character cut
// short that the next bytes may complete (0 if none).
size_t CutShortTailLength(std::string_view text);

// The start of the code point that ends at |offset| (> 0), or offset - 1
// when the byte before |offset| is not the end of a valid sequence. A lead
// byte is never a continuation byte, so the nearest one before decides.
size_t CodePointStartBefore(std::string_view text, size_t offset);

// |offset| if it is on a code point boundary; else the end of the valid
// code point it is inside (a byte that is not part of valid UTF-8 is a
// code point of its own, so every offset between two such is a boundary).
size_t CodePointBoundaryAtOrAfter(std::string_view text, size_t offset);

// Reading forward from the start, each code point and each byte that is not
// valid UTF-8 starts at a "code point start". A lead byte always does, and a
// continuation byte does unless a valid sequence covers it. This is
// |offset| itself if it is one, else the start of the valid sequence that
// covers it.
size_t CodePointStartAtOrBefore(std::string_view text, size_t offset);

// U+FFFD, which stands for a byte that is not valid UTF-8, or a control,
// wherever text is shown.
inline constexpr std::string_view kReplacementMark = "\xEF\xBF\xBD";

// Stands for a byte that is not part of valid UTF-8, as a code point value.
inline constexpr uint32_t kNotUtf8 = 0xFFFFFFFF;

// The length of the code point at |offset| (< text.size()), or 1 for a byte
// that is not valid UTF-8; its value in |code_point| (kNotUtf8 for such a
// byte).
size_t CodePointAt(std::string_view text, size_t offset, uint32_t* code_point);

// A byte that continues a sequence: 10xxxxxx.
inline bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The C0 and C1 controls and DEL: never drawn as they are.
inline bool IsControl(uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}
