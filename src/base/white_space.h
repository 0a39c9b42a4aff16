#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// Removes white space at both ends: tab, line feed, vertical tab, form feed,
// carriage return, space, and the Unicode spaces U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Bytes that are
// not valid UTF-8 are never white space; nothing inside the text changes.
std::string_view TrimSpace(std::string_view text);

// The same, in place.
void TrimSpace(std::string* text);

// Whether |code_point| is one of the white-space characters TrimSpace removes.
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
