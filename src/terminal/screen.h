#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

class TerminalWidths;

// A place on the screen, counted from the row where the prompt starts;
// column 0 is the left edge.
struct Position {
  int row;
  int col;
};

// Where the character at byte |offset| of |line| (the prompt followed by the
// answer) starts when |line| is drawn from column 0 of a row on a terminal
// |cols| wide; for offset == line.size(), where the next character would go.
// An offset inside a character counts as the start of the next one.
//
// Characters are grapheme clusters (NextCharacter), and each takes the
// columns |widths| gives it (the terminal's, as far as it was asked), or
// ClusterWidth's where there are none. A byte that is not valid UTF-8, and the
// controls, are drawn as U+FFFD, one column wide; a tab takes the columns up
// to the next multiple of 8, at most to the end of the row; a line feed ends
// its row (an answer of several lines, pasted). A character that
// does not fit in what is left of its row goes whole to the start of the
// next one: a wide character leaves the rest of the row empty, as terminals
// do; one that a terminal measuring code points one by one would split (a
// flag, a letter with a spacing mark) is drawn after blanks to the row's end.
Position PositionOf(std::string_view line, size_t offset, int cols,
                    const TerminalWidths* widths = nullptr);

// What is on the screen of the line drawn last.
//
// A line taller than the screen is shown as a window of whole rows around
// the cursor, as many as the screen has: a key then costs at most about a
// screenful of output, and the rows outside the window stay in the answer
// without being drawn. Rows are counted as PositionOf counts them.
struct ScreenState {
  int cols = 80;       // the terminal's width
  int rows = 24;       // the terminal's height
  bool fresh = true;   // nothing drawn yet: the next draw starts |restart_up| rows above the cursor
  int restart_up = 0;  // for a fresh draw: rows from the cursor up to where the line starts
  int cursor_row = 0;  // row of the terminal's cursor
  size_t cursor = 0;   // the byte of the line the cursor was drawn before
  int top = 0;         // the first row of the line on the screen
  int bottom = 0;      // the last row drawn, or the cursor's row if it is below that
  // Not all of the line is on the screen: the screen holds nothing but
  // rows |top| to |bottom|.
  bool windowed = false;
  // The cursor was taken to the row after a full last row by a line feed:
  // to a terminal that rewraps its lines, that row is a line of its own.
  bool line_fed = false;
  // The widths the terminal gives characters; null: ClusterWidth's.
  const TerminalWidths* widths = nullptr;
  // The screen row (from 0) that row |top| of the line is on, where a
  // cursor report after a resize told (FollowScrolling keeps it); -1 where
  // it is not known.
  int screen_row = -1;
};

// After a Redraw: a line drawn below the screen's last row scrolled the
// screen up, and the row its first row is on with it.
void FollowScrolling(ScreenState* state);

// Appends to |out| the bytes that bring the screen from what |state| says is
// drawn to |line|, with the terminal's cursor before byte |cursor| of |line|.
// The first |unchanged| bytes of |line| are still on the screen as last drawn
// (0 redraws all).
//
// Only the rows from the one that holds the last unchanged character down
// are drawn again, so that typing at the end of a long line costs a row, not
// the line; a window that has to move is drawn whole. The output moves the
// cursor only relative to where it is (up, down, right, carriage return,
// line feed), so the line may start anywhere on the screen, and it leaves
// wrapping to the terminal: a line that a terminal reflows when it is
// resized holds no padding.
void Redraw(std::string_view line, size_t cursor, size_t unchanged, ScreenState* state,
            std::string* out);

// How a terminal was seen to take a resize: whether it rewrapped the line
// that holds its cursor (tmux, VTE, kitty do) or kept that line's rows as
// they were (xterm.js as VS Code sets it up does, which rewraps the lines
// above it; libvterm, xterm and GNU screen rewrap none).
enum class CursorLine { kUnknown, kRewrapped, kKept };

// What a terminal's answer to ESC [ > c (the kind of terminal it names and
// its version, TakeTerminalKind) tells of how it takes a resize, where the
// cursor's report cannot. After halving the width of a line of two rows, the
// cursor is in the same column whether the terminal rewrapped the line or
// kept its rows; and a terminal that rewraps makes room for the line's new
// row by pushing the rows above it up, where it keeps the cursor on its
// screen row, so that the row reported is the same too: tmux (84), VTE (65)
// and alacritty (0, version 1700) always, kitty (1, version 4000) at the
// screen's last row. Elsewhere kitty takes the room below the cursor, and the
// row of the report tells (ReportedRowsUp). Those four: kRewrapped; the
// others kUnknown.
CursorLine CursorLineOfTerminal(int kind, int version);

// Where the terminal said its cursor is right after a resize, and what the
// reports after earlier resizes told.
struct ResizeReport {
  Position cursor;    // on the screen: row and column from 0
  CursorLine* known;  // how the terminal took resizes before; updated
};

// Takes in that the terminal is now |cols| by |rows|, |line| being what was
// drawn last: the next Redraw draws all of it again from where the line now
// starts.
//
// Without a |report|, that is where terminals that rewrap their lines when
// resized (tmux, most others that do) have it: they keep the cursor by the
// character it was on, or at the end of its line when it was after the last
// character; that end may now be the last column of a full row, where the
// cursor waits to wrap, one row above where the next character would go. A
// line feed ends a line for them.
//
// With one (after a change of width), where the cursor is tells which way
// the terminal went, ReportedRowsUp.
void Resized(std::string_view line, int cols, int rows, ScreenState* state,
             const ResizeReport* report = nullptr);

// How many rows above the cursor |line| starts after the terminal, the line
// drawn on it as |state| says (at its old width), was made |cols| wide and
// reported its cursor at |reported| (from 0, on the screen).
//
// A terminal that rewraps the cursor's line puts the cursor where Resized
// has it without a report; one that keeps that line's rows leaves the
// cursor on its row of the line, in the same column or the last one, and
// may have rewrapped the lines above it (of an answer of several lines) or
// not. The column reported tells the first from the others where they
// differ, and |*known| is set to that for the resizes to come; where they
// do not, |*known| decides if it is known. Of the ways left, the one that
// leaves the line's first row on the screen row it was on (state.screen_row,
// if known) is taken; else the one that puts it lowest: drawn from there,
// the line may leave rows of its own above it, but it erases no earlier
// line. It starts no higher than the screen's first row.
int ReportedRowsUp(std::string_view line, const ScreenState& state, int cols, Position reported,
                   CursorLine* known);

// Forgets what is drawn, the cursor having stayed on its row: the next
// Redraw draws everything again from where the line's rows on the screen
// start.
void ForgetDrawn(ScreenState* state);
