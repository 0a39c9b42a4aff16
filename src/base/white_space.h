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

// Trims a text that arrives in pieces, keeping no copy of it: white space at
// the start is dropped as it comes, and every other byte is handed on at
// once, held() telling how many of the last bytes handed on may still be
// dropped (white space at the end of what has come so far, or the first
// bytes of a character that may still turn out to be white space). Whoever
// shows the text holds those back until something else follows them. Time
// and memory do not grow with the length of a run of white space.
class StreamTrimmer {
 public:
  // Appends to |out| the bytes of |piece| that TrimSpace of the whole text
  // may keep (and any held back at the start that now turn out to be kept).
  void Feed(std::string_view piece, std::string* out);
  // How many of the last bytes appended are dropped if the text ends now.
  size_t held() const { return held_; }
  // The text has ended: appends any bytes held back at its start that are
  // kept after all, and returns how many of the last bytes appended in all
  // TrimSpace drops at the end.
  size_t Finish(std::string* out);
  // Whether anything has been handed on.
  bool started() const { return started_; }

 private:
  // Follows the end of the text once |piece| has been handed on.
  void FollowEnd(std::string_view piece);

  bool started_ = false;
  // Before anything was handed on: the first bytes of what may still be a
  // white-space character.
  std::string lead_;
  // The last bytes handed on, as many as the longest white-space character:
  // the start of a character the next piece ends.
  std::string last_;
  size_t held_ = 0;
  bool cut_short_ = false;  // whether the held bytes end in a character cut short
};
