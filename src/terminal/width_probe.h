#pragma once

#include <string>
#include <vector>

#include "base/output.h"
#include "terminal/terminal_reports.h"
#include "terminal/terminal_widths.h"

// Asks the terminal (keys on |in|, display |out|, |cols| wide) how wide it
// draws each of |clusters|: each is written at the start of the cursor's
// row, followed by a request for the cursor's position (ESC [ 6 n), all at
// once, so that one round trip measures them all; the answers are kept in
// |widths|. Whatever the terminal does not answer within 100 ms keeps
// ClusterWidth's width, and no cluster of its kind is asked about again.
// A cluster that could be wider than what the row holds is not written.
//
// The first time, the terminal is asked too whether it can keep a cluster
// whole in one cell (DEC mode 2027), where that mode is off.
//
// The cursor's row is left as the clusters made it, the cursor on it: the
// caller draws it again. What was read meanwhile that is no answer (keys
// typed) is appended to |typed|, in order.
struct WidthProbe {
  // Something was written, and asked.
  bool asked = false;
  // The terminal can keep clusters whole, and does not yet: the caller may
  // turn that on (and should measure again then).
  bool cluster_mode_available = false;
  // The screen row (from 1) of the cursor's row, which the clusters were
  // written on, as the first answer told; 0 if none came. Where the line
  // is on the screen tells the ways of taking a resize apart
  // (ReportedRowsUp).
  int row = 0;
};
WidthProbe MeasureWidths(int in, Output& out, const std::vector<std::string>& clusters, int cols,
                         TerminalWidths* widths, std::string* typed);

// Asks the terminal where its cursor is (ESC [ 6 n), waiting for the answer
// as MeasureWidths does: 100 ms at most, what was typed meanwhile appended to
// |typed|, an answer that does not come in time counted in |widths| as late.
// The report, or one with col 0 if none came in time.
//
// With |kind|, the terminal is asked first which kind it is (ESC [ > c),
// in the same round trip: a terminal answers in the order it is asked, so
// one that answers that at all has done so by the time the cursor report
// comes, and one that does not costs no wait. |*kind| and |*version| are
// what it said (TakeTerminalKind), or -1.
CursorReport AskCursorPosition(int in, Output& out, TerminalWidths* widths, std::string* typed,
                               int* kind = nullptr, int* version = nullptr);

// Takes the reports that came too late (TerminalWidths::late_answers) out
// of |input|, read from the terminal, as far as they are there.
void TakeLateAnswers(std::string* input, TerminalWidths* widths);

// Asks the terminal whether it speaks the kitty keyboard protocol: ESC [ ? u
// (its flags), then ESC [ c (the primary device attributes), which every
// terminal answers, so that a terminal that does not speak it says so by
// answering the second alone. Waits as MeasureWidths does, 100 ms at most;
// what was typed meanwhile is appended to |typed|. True if the flags came.
bool AskKittyKeyboard(int in, Output& out, std::string* typed);
