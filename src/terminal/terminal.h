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
// are not echoed; Ctrl-C, Ctrl-\ and Ctrl-Z still make their signals; and,
// when there is a display |out|, bracketed paste is on, so that a pasted
// text comes marked as one. The modes found at Save() are put back by
// Restore() and by the destructor, on every way out, bracketed paste
// switched off before anything else is written.
//
// While they are the editor's, every other signal whose default action ends
// the process (SIGUSR1, SIGALRM, SIGSEGV, SIGABRT, the real-time ones ...;
// SIGINT, SIGQUIT, SIGTERM and SIGHUP are the editor's to catch and hand
// back) puts the modes back from its handler, with async-signal-safe calls
// only, and then ends the process by that same signal: a fault (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL raised by an instruction) by returning to the
// instruction, which faults again under the disposition found before; every
// other by being raised again. A signal the caller set to be ignored stays
// ignored. One RawMode at a time may have the terminal.
class RawMode {
 public:
  explicit RawMode(int fd, int out = -1) : fd_(fd), out_(out) {}
  ~RawMode() { (void)Restore(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  // Reads the modes to come back to. False if |fd| is no terminal after all.
  [[nodiscard]] bool Save();
  // Sets the editing modes. False if the terminal refused them.
  [[nodiscard]] bool Enter();
  // Puts the saved modes back (once entered; nothing to do otherwise).
  // False if the terminal refused them: it has most likely gone.
  [[nodiscard]] bool Restore();
  // While the modes are the editor's, the terminal keeps each grapheme
  // cluster whole in one cell (DEC mode 2027), for a terminal that said it
  // can: turned on now if they are, at every Enter() from now on, and off
  // wherever bracketed paste is.
  void KeepClustersWhole();
  // While the modes are the editor's, keys come in the kitty keyboard
  // protocol's first form (disambiguated: Shift-Enter is CSI 13;2u, Ctrl-C
  // is CSI 99;5u and no longer a signal), for a terminal that said it
  // speaks it: pushed now if they are, at every Enter() from now on, and
  // popped wherever bracketed paste is switched off. |on| false: not from
  // the next Enter() on (popped now if pushed).
  void UseKittyKeys(bool on);
  // The signal the terminal driver makes of |byte| when it is typed in the
  // modes found at Save() (Ctrl-C SIGINT, Ctrl-\ SIGQUIT, Ctrl-Z SIGTSTP, as
  // stty has them), or 0.
  int SignalOf(unsigned char byte) const;
  // Whether, in the modes found at Save(), the driver made Enter's CR a LF
  // (ICRNL): what was typed before Enter() came so, and its LFs are Enters.
  bool EnterWasLineFeed() const {
    return saved_ && (original_.c_iflag & ICRNL) && !(original_.c_iflag & IGNCR);
  }

 private:
  int fd_;
  int out_;
  bool saved_ = false;
  bool entered_ = false;
  bool whole_clusters_ = false;
  bool kitty_keys_ = false;
  bool kitty_pushed_ = false;
  struct termios original_;
};

// Whether this process is in the foreground of the terminal |fd|: the only
// place from which it may change the terminal's modes without being
// stopped for it. True when |fd| says nothing (it is then no terminal, and
// whatever is tried next fails on its own).
bool InForeground(int fd);
