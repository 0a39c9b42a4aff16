#pragma once

#include <string>
#include <string_view>

// git's output made safe for a terminal as it streams through: what a hook
// prints, and git's own summary line, which repeats the subject. A control
// character in it would act on the terminal the user types in (an OSC that
// sets the title or writes the clipboard, cursor moves, BS and CR that draw
// over what was shown, a NUL). Each such byte is shown as U+FFFD instead,
// the rest of a sequence it began as plain text.
//
// Colours stay: an SGR sequence (ESC [ digits and separators m) is what git
// itself writes with color.ui=always and hooks with FORCE_COLOR, and is
// shown as sent; the terminal's colours are reset once the output ends
// (coloured()). Tab, line feed and CR LF stay too. A byte that is not
// valid UTF-8 is left as it is: a UTF-8 terminal shows it as a mark, and
// a GBK one needs it as half of a character.
class TerminalSafeText {
 public:
  // Appends the safe form of |bytes| to |out|; a sequence cut short at
  // the end is held until the next bytes (at most a few bytes).
  void Feed(std::string_view bytes, std::string* out);
  // The output has ended: appends what is held, made safe.
  void Finish(std::string* out);
  // Whether any colour sequence was let through.
  bool coloured() const { return coloured_; }

 private:
  void Take(char byte, std::string* out);
  // The longest SGR let through, and so held.
  static constexpr size_t kLongestColour = 64;
  // What the last bytes began, held until the next one says what it is.
  enum class Held { kNothing, kEscape, kColour, kCarriageReturn, kC1Lead } held_ = Held::kNothing;
  std::string parameters_;  // of kColour: what follows ESC [
  bool coloured_ = false;
};
