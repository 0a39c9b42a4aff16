#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// The characters that count as white space at the ends of an answer and of
// git's output: the ASCII ones and the other Unicode spaces. Everything
// that asks whether a character is white space reads this one list.
inline constexpr uint32_t kWhiteSpace[] = {
    '\t',   '\n',   '\v',   '\f',   '\r',   ' ',    0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// Removes the white space of kWhiteSpace at both ends. Bytes that are not
// valid UTF-8 are never white space; nothing inside the text changes.
std::string_view TrimSpace(std::string_view text);

// The same, in place.
void TrimSpace(std::string* text);

// Whether |code_point| is in kWhiteSpace.
bool IsWhiteSpace(uint32_t code_point);

// Trims a text that arrives in pieces, handing on each piece's bytes as soon
// as it is certain that TrimSpace of the whole text keeps them: white space
// at the start is dropped, and white space at the end of what has come so
// far (or the first bytes of a character that may still turn out to be
// white space) is held back until something else follows it.
class StreamTrimmer {
 public:
  // Appends to |out| what of the text, up to and including |piece|, is now
  // certain to be kept and was not handed on before.
  void Feed(std::string_view piece, std::string* out);
  // The text has ended: appends the held-back bytes that are kept after all.
  void Finish(std::string* out);
  // Whether anything has been handed on.
  bool started() const { return started_; }

 private:
  bool started_ = false;
  std::string held_;
};
