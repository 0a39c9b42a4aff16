#include "terminal/screen.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "base/grapheme.h"
#include "base/utf8.h"
#include "terminal/line_buffer.h"
#include "terminal/terminal_widths.h"

namespace {

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";  // U+200B

// How a character is drawn.
struct Glyph {
  enum Look { kAsItIs, kReplaced, kTab, kLineBreak };
  size_t begin, end;  // the character's bytes in the line
  Look look;
  int width;       // columns; a tab's depends on where it goes
  int lead_width;  // the columns of its first code point alone
  int padding;     // blanks drawn before it to end the row it does not fit on
  // It would join a replacement mark or a blank drawn before it (see
  // GlyphAt), and one is: a zero width space goes between them.
  bool joins_blank;
  bool after_blank;
};

// Whether the character at |offset| follows one that is drawn as a
// replacement mark or as the blanks of a tab.
bool FollowsWhatIsDrawnOtherwise(std::string_view line, size_t offset) {
  if (offset == 0) return false;
  uint32_t code_point;
  size_t before = PreviousCharacter(line, offset);
  return DecodeUtf8(line.substr(before), &code_point) == 0 || IsControl(code_point);
}

// |widths|: the terminal's, as far as it was asked; null for ClusterWidth's.
Glyph GlyphAt(std::string_view line, size_t offset, const TerminalWidths* widths) {
  Glyph glyph{offset, NextCharacter(line, offset), Glyph::kReplaced, 1, 1, 0, false, false};
  uint32_t code_point;
  size_t length = DecodeUtf8(line.substr(offset), &code_point);
  if (length == 0) return glyph;  // not valid UTF-8
  if (code_point == '\t') {
    glyph.look = Glyph::kTab;
  } else if (code_point == '\n') {
    glyph.look = Glyph::kLineBreak;  // an answer of several lines: the next starts a row
    glyph.width = 0;
  } else if (!IsControl(code_point)) {
    glyph.look = Glyph::kAsItIs;
    std::string_view cluster = line.substr(offset, glyph.end - offset);
    glyph.width = widths ? widths->Width(cluster) : ClusterWidth(cluster);
    glyph.lead_width = widths ? widths->LeadWidth(cluster) : CharWidth(code_point);
    // A spacing mark or a skin tone after a control stands alone in the
    // text; drawn after the replacement mark, the blanks of a tab or those
    // that end a row, a terminal would take it and the blank for one
    // character. A zero width space keeps them apart. Marks of no width are
    // drawn on what is before them, as they come.
    if (glyph.width > 0 && code_point >= 0x300) {
      std::string after_mark(kReplacementMark);
      after_mark.append(line.substr(offset, length));
      glyph.joins_blank = NextClusterEnd(after_mark, 0) > kReplacementMark.size();
      glyph.after_blank = glyph.joins_blank && FollowsWhatIsDrawnOtherwise(line, offset);
    }
  }
  return glyph;
}

void AppendGlyph(std::string_view line, const Glyph& glyph, std::string* out) {
  out->append(static_cast<size_t>(glyph.padding), ' ');
  if (glyph.joins_blank && (glyph.after_blank || glyph.padding > 0)) out->append(kZeroWidthSpace);
  switch (glyph.look) {
    case Glyph::kAsItIs: out->append(line.substr(glyph.begin, glyph.end - glyph.begin)); break;
    case Glyph::kReplaced: out->append(kReplacementMark); break;
    case Glyph::kTab: out->append(static_cast<size_t>(glyph.width), ' '); break;
    case Glyph::kLineBreak: out->append("\n\r"); break;
  }
}

// Places characters one after another as a terminal with automatic wrapping
// does.
class Layout {
 public:
  Layout(int cols, int row, int col = 0) : cols_(cols), row_(row), col_(col) {}

  // Places |glyph| next and returns where it starts; sets a tab's width and
  // the padding before a character.
  Position Place(Glyph* glyph) {
    glyph->padding = 0;
    if (glyph->look == Glyph::kLineBreak) {
      // At the end of the row's text; the next character starts a row (a
      // full row's pending wrap is taken by the line feed, not added to it).
      Position start{row_, std::min(col_, cols_ - 1)};
      NewRow();
      return start;
    }
    if (glyph->look == Glyph::kTab) {
      if (col_ == cols_) NewRow();
      glyph->width = std::min(8 - col_ % 8, cols_ - col_);
    } else if (glyph->width > 0 && col_ > 0 && col_ + glyph->width > cols_) {
      // A terminal that measures code points one by one would start a
      // cluster whose first code point fits here (a flag, a letter with a
      // spacing mark) on this row and split it: blanks end the row first.
      // A first code point that does not fit takes the terminal to the next
      // row itself, leaving the rest of this one empty.
      if (col_ + glyph->lead_width <= cols_) glyph->padding = cols_ - col_;
      NewRow();
    }
    Position start{row_, col_};
    // Marks after a row that is full are drawn on its last character.
    if (start.col == cols_) start.col = cols_ - 1;
    col_ = std::min(col_ + glyph->width, cols_);
    return start;
  }

  // Where the next character would go.
  Position Next() const { return full() ? Position{row_ + 1, 0} : Position{row_, col_}; }

  // The last character placed ends the row: a terminal keeps its cursor on
  // it until the next character comes.
  bool full() const { return col_ == cols_; }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  void NewRow() {
    ++row_;
    col_ = 0;
  }

  int cols_;
  int row_;
  int col_;  // cols_ when the row is full
};

// How many of the first |unchanged| bytes draw as they did, whatever came
// after them before: not the start of a UTF-8 sequence that the bytes after
// it may have completed differently.
size_t SettledLength(std::string_view line, size_t unchanged) {
  return unchanged - CutShortTailLength(line.substr(0, unchanged));
}

void AppendMove(int count, char direction, std::string* out) {
  if (count <= 0) return;
  char sequence[24];
  int length = snprintf(sequence, sizeof sequence, "\x1b[%d%c", count, direction);
  out->append(sequence, static_cast<size_t>(length));
}

// Where a terminal that rewraps its lines to |cols| puts the cursor, from
// the line's first row, |line| having been drawn |old_cols| wide with the
// cursor before byte |cursor|, or fed to the row after it. The terminal
// rewraps the cells it holds: a tab is the blanks it was drawn as, and a
// column left empty before a wide character is no cell. A line feed ends a
// line. After the last character of a line, the cursor is at the end of its
// row, on its last column if that row is full (waiting to wrap).
Position RewrappedCursor(std::string_view line, size_t cursor, bool line_fed, int old_cols,
                         int cols, const TerminalWidths* widths) {
  Layout drawn(old_cols, 0);
  int row = 0, col = 0;
  auto cursor_here = [&] { return Position{row, std::min(col, cols - 1)}; };
  for (size_t at = 0; at < line.size();) {
    Glyph glyph = GlyphAt(line, at, widths);
    drawn.Place(&glyph);
    if (glyph.look == Glyph::kLineBreak) {
      if (!line_fed && at >= cursor) return cursor_here();
      ++row;
      col = 0;
      at = glyph.end;
      continue;
    }
    bool tab = glyph.look == Glyph::kTab;
    int cells = tab ? glyph.width : glyph.width > 0 ? 1 : 0;
    int width = tab ? 1 : glyph.width;
    for (int i = 0; i < cells; ++i) {
      if (col + width > cols) {
        ++row;
        col = 0;
      }
      if (!line_fed && at >= cursor) return cursor_here();
      col += width;
    }
    at = glyph.end;
  }
  // After the last character: the end of its row, even if that row is full;
  // or the line of its own after it.
  return line_fed ? Position{row + 1, 0} : cursor_here();
}

}  // namespace

Position PositionOf(std::string_view line, size_t offset, int cols, const TerminalWidths* widths) {
  Layout layout(std::max(cols, 1), 0);
  for (size_t at = 0; at < line.size();) {
    Glyph glyph = GlyphAt(line, at, widths);
    Position start = layout.Place(&glyph);
    if (at >= offset) return start;
    at = glyph.end;
  }
  return layout.Next();
}

namespace {

// The whole line laid out on rows of the screen's width.
struct LineRows {
  int cols = 1;               // the width laid out for
  std::vector<size_t> first;  // the first byte of each row
  // The last character on each row that starts after its first column,
  // with its column; {first byte of the row, 0} on a row that has none.
  std::vector<std::pair<size_t, int>> last;
  Position cursor{0, 0};  // where the cursor goes
  int settled_row = 0;    // the row of the last unchanged character
  int total = 0;          // rows taken, the cursor's one counted
};

// Lays |line| out |cols| wide, the cursor before byte |cursor| and the last
// unchanged character at byte |last_settled|.
LineRows LayOutRows(std::string_view line, size_t cursor, size_t last_settled, int cols,
                    const TerminalWidths* widths) {
  LineRows rows;
  rows.cols = cols;
  rows.first = {0};
  rows.last = {{0, 0}};
  Layout layout(cols, 0);
  rows.cursor = {-1, 0};
  for (size_t at = 0; at < line.size();) {
    Glyph glyph = GlyphAt(line, at, widths);
    Position start = layout.Place(&glyph);
    while (static_cast<int>(rows.first.size()) <= start.row) {
      rows.first.push_back(at);
      rows.last.push_back({at, 0});
    }
    if (start.col > 0 && glyph.width > 0 && rows.last.size() == rows.first.size())
      rows.last.back() = {at, start.col};
    if (rows.cursor.row < 0 && at >= cursor) rows.cursor = start;
    if (at <= last_settled) rows.settled_row = start.row;
    at = glyph.end;
  }
  if (rows.cursor.row < 0) rows.cursor = layout.Next();
  rows.total = std::max(layout.row(), rows.cursor.row) + 1;
  while (static_cast<int>(rows.first.size()) < rows.total) rows.first.push_back(line.size());
  return rows;
}

// The rows to show and where drawing them starts.
struct Window {
  int top = 0;         // the first row shown
  int last_shown = 0;  // the last row shown
  // The window is drawn whole, from its top: nothing drawn before stays.
  bool whole = true;
  int from_row = 0;  // drawing starts at this row,
  int from_col = 0;  // at this column,
  size_t from = 0;   // with this byte of the line
};

// Chooses the window of |rows| rows to show of the line laid out as
// |line_rows|, |state| being what is on the screen now.
Window ChooseWindow(const LineRows& line_rows, int rows, const ScreenState& state) {
  Window window;
  // The rows to show: all of them if they fit; else the window shown
  // before, moved as little as takes to hold the cursor.
  int cursor_row = line_rows.cursor.row;
  if (line_rows.total > rows) {
    int top = state.fresh ? cursor_row - rows + 1 : state.top;
    top = std::min(top, cursor_row);
    top = std::max(top, cursor_row - rows + 1);
    window.top = std::clamp(top, 0, line_rows.total - rows);
  }
  window.last_shown = std::min(window.top + rows, line_rows.total) - 1;

  // Where drawing starts: the row of the last unchanged character when the
  // rows above it that stay are on the screen; else the top of the window,
  // drawn from where the rows on the screen start.
  window.whole = state.fresh || window.top < state.top || window.top > state.bottom;
  window.from_row =
      window.whole ? window.top : std::clamp(line_rows.settled_row, window.top, state.bottom);
  window.from = line_rows.first[static_cast<size_t>(window.from_row)];
  // A row continued from the one above is drawn again from the last
  // character of that one: a terminal that rewraps lines takes a row erased
  // from its first column for the start of a line of its own (tmux does).
  // On a screen so narrow that a row holds one character, from the last
  // row above that holds more, or from the top.
  if (!window.whole) {
    int& from_row = window.from_row;
    while (from_row > window.top && line_rows.last[static_cast<size_t>(from_row - 1)].second == 0)
      --from_row;
    window.from = line_rows.first[static_cast<size_t>(from_row)];
    if (from_row > window.top)
      std::tie(window.from, window.from_col) = line_rows.last[static_cast<size_t>(--from_row)];
  }
  return window;
}

// Appends to |out| the bytes that draw |window| of |line| (laid out as
// |line_rows|) over what |state| says is on the screen, and takes the
// cursor to its place; |state| then says what is on the screen.
void DrawWindow(std::string_view line, size_t cursor, const LineRows& line_rows,
                const Window& window, ScreenState* state, std::string* out) {
  if (state->fresh) {
    AppendMove(state->restart_up, 'A', out);
  } else if (window.whole) {
    AppendMove(state->cursor_row - state->top, 'A', out);
  } else {
    AppendMove(state->cursor_row - window.from_row, 'A', out);
    AppendMove(window.from_row - state->cursor_row, 'B', out);
  }
  out->push_back('\r');
  AppendMove(window.from_col, 'C', out);
  out->append("\x1b[J");
  Layout draw(line_rows.cols, window.from_row, window.from_col);
  // Drawn again from within a row: the cell before keeps what was drawn on
  // it, a zero width space that keeps this character apart from it too.
  bool keeps_separator = window.from_col > 0;
  size_t at = window.from;
  while (at < line.size()) {
    Glyph glyph = GlyphAt(line, at, state->widths);
    if (keeps_separator) glyph.after_blank = keeps_separator = false;
    Layout before = draw;
    if (draw.Place(&glyph).row > window.last_shown) {
      draw = before;
      break;
    }
    AppendGlyph(line, glyph, out);
    at = glyph.end;
  }

  // Now to the cursor, from the end of what was drawn.
  Position cursor_at = line_rows.cursor;
  bool line_fed = draw.full() && cursor_at.row == draw.row() + 1;
  if (line_fed) {
    out->append("\n\r");  // the row after a full one, which may not exist yet
  } else if (draw.full() || cursor_at.row != draw.row() || cursor_at.col != draw.col()) {
    AppendMove(draw.row() - cursor_at.row, 'A', out);
    out->push_back('\r');
    AppendMove(cursor_at.col, 'C', out);
  }
  state->cursor_row = cursor_at.row;
  state->cursor = cursor;
  state->top = window.top;
  state->bottom = std::max(draw.row(), cursor_at.row);
  state->windowed = window.top > 0 || at < line.size();
  state->line_fed = line_fed;
  state->fresh = false;
  state->restart_up = 0;
}

}  // namespace

void Redraw(std::string_view line, size_t cursor, size_t unchanged, ScreenState* state,
            std::string* out) {
  cursor = std::min(cursor, line.size());
  size_t settled = state->fresh ? 0 : SettledLength(line, std::min(unchanged, line.size()));
  // The last unchanged character is drawn again with its row: marks may have
  // joined it, and what followed it on the row may have moved on. When it
  // starts its row, the row before is drawn again too: the character may
  // have grown (a spacing mark or a skin tone joined it) and left the end of
  // that row for this one.
  size_t last_settled = settled > 0 ? PreviousCharacter(line, settled) : 0;
  LineRows line_rows =
      LayOutRows(line, cursor, last_settled, std::max(state->cols, 1), state->widths);
  Window window = ChooseWindow(line_rows, std::max(state->rows, 1), *state);
  DrawWindow(line, cursor, line_rows, window, state, out);
}

int ReportedRowsUp(std::string_view line, const ScreenState& state, int cols, Position reported,
                   CursorLine* known) {
  cols = std::max(cols, 1);
  int old_cols = std::max(state.cols, 1);
  const TerminalWidths* widths = state.widths;
  // Where each way puts the cursor. Rewrapped: all lines, as tmux does.
  Position rewrapped = RewrappedCursor(line, state.cursor, state.line_fed, old_cols, cols, widths);
  // The cursor's line kept as it was: the cursor stays on its row of that
  // line, its column cut to the new width (the editor never leaves it
  // waiting to wrap: a full last row sends it on to the next). The lines
  // above it (of an answer of several lines) are rewrapped, or not.
  size_t line_start = state.cursor;
  while (line_start > 0 && line[line_start - 1] != '\n') --line_start;
  int old_col = state.line_fed ? 0 : PositionOf(line, state.cursor, old_cols, widths).col;
  int row_in_line = 0;
  if (!state.line_fed) {
    line_start = std::min(line_start, line.size());
    row_in_line = state.cursor_row - PositionOf(line, line_start, old_cols, widths).row;
  }
  int col = std::min(old_col, cols - 1);
  Position above_rewrapped{rewrapped.row, col};
  if (!state.line_fed)
    above_rewrapped.row =
        RewrappedCursor(line, line_start, false, old_cols, cols, widths).row + row_in_line;
  Position none_rewrapped{state.cursor_row, col};

  bool fits_rewrapped = reported.col == rewrapped.col, fits_kept = reported.col == col;
  if (fits_rewrapped != fits_kept)
    *known = fits_rewrapped ? CursorLine::kRewrapped : CursorLine::kKept;
  // The ways the column reported and what is known leave; all, if none
  // fits (the terminal rewraps in a way of its own, or something was drawn
  // for the old width after it took the new one).
  std::vector<Position> ways;
  if (fits_rewrapped && *known != CursorLine::kKept) ways.push_back(rewrapped);
  if (fits_kept && *known != CursorLine::kRewrapped) {
    ways.push_back(above_rewrapped);
    ways.push_back(none_rewrapped);
  }
  if (ways.empty()) ways = {rewrapped, above_rewrapped, none_rewrapped};
  // Of those, the ones that leave the line's first row where it was, if
  // that is known (the lines above may have been rewrapped too, or the
  // screen scrolled); else all. The line drawn from the lowest row they
  // give may leave rows of its own above it, but erases no earlier line.
  int lowest = -1, lowest_in_place = -1;
  for (const Position& way : ways) {
    if (lowest < 0 || way.row < lowest) lowest = way.row;
    bool in_place = state.screen_row >= 0 && reported.row - way.row == state.screen_row;
    if (in_place && (lowest_in_place < 0 || way.row < lowest_in_place)) lowest_in_place = way.row;
  }
  int up = lowest_in_place >= 0 ? lowest_in_place : lowest;
  // The line cannot start above the screen's first row, unless it went
  // off the top (the screen lower, or the line longer): drawn from there.
  return std::clamp(up, 0, std::max(reported.row, 0));
}

CursorLine CursorLineOfTerminal(int kind, int version) {
  constexpr int kTmux = 84, kVte = 65;
  bool kitty = kind == 1 && version == 4000;  // kitty's version of its own, as no other says
  // alacritty gives the version of its terminal library (1700 for 0.17, in
  // alacritty 0.11); the others that say 0 give less (xterm.js 276,
  // libvterm 100, Windows Terminal 10).
  bool alacritty = kind == 0 && version >= 1000;
  return kind == kTmux || kind == kVte || kitty || alacritty ? CursorLine::kRewrapped
                                                             : CursorLine::kUnknown;
}

void Resized(std::string_view line, int cols, int rows, ScreenState* state,
             const ResizeReport* report) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  int up = 0;
  int screen_row = -1;
  if (state->fresh) {
    up = state->restart_up;
  } else if (state->windowed) {
    // The screen holds nothing but the window: its top is where the line
    // starts again. With the width kept, no row moved within the window.
    up = cols == state->cols ? state->cursor_row - state->top : std::max(rows, state->rows);
  } else if (report && cols != state->cols) {
    up = ReportedRowsUp(line, *state, cols, report->cursor, report->known);
    screen_row = report->cursor.row - up;
  } else {
    up = RewrappedCursor(line, state->cursor, state->line_fed, std::max(state->cols, 1), cols,
                         state->widths)
             .row;
  }
  state->cols = cols;
  state->rows = rows;
  state->fresh = true;
  state->restart_up = up;
  state->screen_row = screen_row;
}

void FollowScrolling(ScreenState* state) {
  if (state->screen_row < 0) return;
  state->screen_row =
      std::max(std::min(state->screen_row, state->rows - 1 - (state->bottom - state->top)), 0);
}

void ForgetDrawn(ScreenState* state) {
  if (state->fresh) return;
  state->restart_up = state->cursor_row - state->top;
  state->fresh = true;
}
