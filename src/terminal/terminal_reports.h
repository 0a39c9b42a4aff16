#pragma once

// The terminal's answers to the editor's questions, taken out of what is
// read from it: they come among the keys typed meanwhile, which stay in
// order.

#include <string>

// Where the terminal's cursor is: ESC [ row ; col R, both counted from 1.
struct CursorReport {
  int row = 0;
  int col = 0;  // 0: no report
};

// Takes the first cursor position report out of |input|, everything else
// left in order; a report with col 0 if there is no whole one.
CursorReport TakeCursorReport(std::string* input);

// Takes the first answer to ESC [ > c (secondary device attributes: ESC [ >
// kind ; version ; ... c) out of |input|, everything else left in order. The
// kind of terminal it names (tmux says 84, GNU screen 83, xterm 41, many 0 or
// 1), or -1 if there is no whole answer; its version in |*version| (-1 if it
// gives none).
int TakeTerminalKind(std::string* input, int* version);

// Takes the first report of DEC private mode |mode| (ESC [ ? mode ; value
// $ y) out of |input|. Its value (0 the terminal does not know the mode, 1
// set, 2 reset, 3 always set, 4 always reset), or -1 if there is none.
int TakeModeReport(std::string* input, int mode);

// Takes the first report of the kitty keyboard protocol's flags (ESC [ ?
// flags u, the answer to ESC [ ? u) out of |input|: the flags, or -1 if
// there is none.
int TakeKittyFlagsReport(std::string* input);

// Takes the first report of the terminal's primary device attributes
// (ESC [ ? ... c, the answer to ESC [ c) out of |input|; whether there was
// one.
bool TakeDeviceAttributesReport(std::string* input);
