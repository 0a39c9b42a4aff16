#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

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
// columns ClusterWidth gives it. A byte that is not valid UTF-8, and the
// controls, are drawn as U+FFFD, one column wide; a tab takes the columns up
// to the next multiple of 8, at most to the end of the row; a line feed ends
// its row (an answer of several lines, pasted). A character that
// does not fit in what is left of its row goes whole to the start of the
// next one: a wide character leaves the rest of the row empty, as terminals
// do; one that a terminal measuring code points one by one would split (a
// flag, a letter with a spacing mark) is drawn after blanks to the row's end.
Position PositionOf(std::string_view line, size_t offset, int cols);

// What is on the screen of the line drawn last.
struct ScreenState {
  int cols = 80;       // the terminal's width
  bool fresh = true;   // nothing drawn yet; the cursor is at the left edge of the first row
  int cursor_row = 0;  // row of the terminal's cursor
};

// Appends to |out| the bytes that bring the screen from what |state| says is
// drawn to |line|, with the terminal's cursor before byte |cursor| of |line|.
// The first |unchanged| bytes of |line| are still on the screen as last drawn
// (0 redraws all).
//
// Only the rows from the one that holds the last unchanged character down
// are drawn again, so that typing at the end of a long line costs a row, not
// the line. The output moves the cursor only relative to where it is (up,
// down, right, carriage return, line feed), so the line may start anywhere
// on the screen, and it leaves wrapping to the terminal: a line that a
// terminal reflows when it is resized holds no padding.
void Redraw(std::string_view line, size_t cursor, size_t unchanged, ScreenState* state,
            std::string* out);
