#pragma once

#include <termios.h>

#include <string_view>

// Whether answers are to be edited in the line editor: standard input and
// output are both terminals, TERM names a terminal that can move the cursor,
// and the locale names no codeset but UTF-8 (the prompts are UTF-8 whatever
// it says; a locale with another codeset means the bytes typed are in it).
bool UseLineEditor(int in, int out);

// The part of that decision that looks at the environment: |term| is TERM,
// the others the locale variables in the order they take effect (null:
// unset).
bool EnvironmentAllowsEditing(const char* term, const char* lc_all, const char* lc_ctype,
                              const char* lang);

// The terminal's width in columns (80 if it does not say).
int TerminalWidth(int out, int in);
// The terminal's height in rows (24 if it does not say).
int TerminalHeight(int out, int in);

// The terminal's modes while an answer is edited: keys arrive one by one and
// are not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still make their signals. The
// modes found at Save() are put back by Restore() and by the destructor,
// on every way out.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {}
  ~RawMode() { (void)Restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Reads the modes to come back to. False if |fd| is no terminal after all.
  [[nodiscard]] bool Save();
  // Sets the editing modes. False if the terminal refused them.
  [[nodiscard]] bool Enter();
  // Puts the saved modes back (once entered; nothing to do otherwise).
  // False if the terminal refused them: it has most likely gone.
  bool Restore();

 private:
  int fd_;
  bool saved_ = false;
  bool entered_ = false;
  struct termios original_;
};
