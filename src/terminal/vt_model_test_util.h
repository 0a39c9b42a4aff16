#pragma once

// A small model of a terminal's screen for tests of what the line editor
// writes: a grid of cells with automatic wrapping and its pending state (a
// character written in the last column leaves the cursor on it until the
// next printable character comes), wide characters that wrap at the margin
// whole, marks that join the cell before them, scrolling at the bottom, and
// the few control sequences the editor uses. Whatever else is written is
// recorded as a fault: the editor must not write it, and neither may it
// write over or erase rows marked as earlier output.
//
// A resize rewraps the lines as tmux does: rows joined by automatic
// wrapping, and not erased from their first column since, are one line, laid out again at the new
// width; the cursor keeps its place in its line, or goes to the end of the line when it was at or
// after the last cell used on its row (then it may wait to wrap at the end
// of a full row); the screen shows the last rows, what falls off the top is
// gone, so that a line that takes more rows keeps the cursor on its screen
// row and pushes the rows above it up (alacritty too). It can be told to
// take that room from the blank rows below the cursor first, keeping the
// rows above where they were, as kitty does; to rewrap all lines but the
// cursor's, as xterm.js does; or none, as libvterm does (ReflowsOnResize).
//
// The model draws each grapheme cluster (base/grapheme.h) in one cell, as
// terminals that know clusters do, as wide as a table of its own says (not
// the code under test's): East Asian wide and fullwidth characters and the
// emoji drawn as such two columns, marks, joiners, variation selectors and
// the Hangul vowels and final consonants none, everything else one; an emoji
// sequence (with U+FE0F, a skin tone or a joiner, or a flag) two. DrawsAs
// changes the width of one cluster, as a given terminal draws it: tmux 3.3a
// (with the wcwidth of glibc 2.36), VTE 0.70, xterm.js 6 with its Unicode 11
// widths and libvterm 0.1.4 draw 👍🏽 four columns (the thumb and the skin
// tone each in a wide cell of its own) and ❤️ (U+2764 U+FE0F) one, and the
// ZWJ family 👨‍👩‍👧 six in all but tmux.
//
// It answers a request for the cursor's position (ESC [ 6 n), one for the
// state of DEC mode 2027 (keeping grapheme clusters whole), one for its
// device attributes (ESC [ c), one for the kind of terminal it is
// (ESC [ > c) and, where it is made to know it, one for the kitty keyboard
// protocol's flags (ESC [ ? u) as a terminal does; the answers are taken
// with TakeReplies.
// A cluster is taken from what one Write brings: the editor writes each
// whole, and one cut by the end of a Write is drawn as two.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/grapheme.h"  // clusters, not their widths
#include "base/utf8.h"

class VtModel {
 public:
  struct Cell {
    std::string text;        // the cluster drawn here; empty if nothing is drawn
    bool wide_tail = false;  // a further column of the cluster in a cell to the left
    bool operator==(const Cell& other) const {
      return text == other.text && wide_tail == other.wide_tail;
    }
  };

  VtModel(int rows, int cols)
      : rows_(rows),
        cols_(cols),
        grid_(static_cast<size_t>(rows), Row(static_cast<size_t>(cols))),
        wrapped_(static_cast<size_t>(rows)),
        earlier_(static_cast<size_t>(rows)) {}

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool wrap_pending() const { return wrap_pending_; }
  // Whether bracketed paste is on (ESC [ ? 2004 h; off by ESC [ ? 2004 l).
  bool bracketed_paste() const { return bracketed_paste_; }
  // How many rows have scrolled off the top.
  int scrolled() const { return scrolled_; }
  // Output the model does not take, in words.
  const std::vector<std::string>& faults() const { return faults_; }

  // This terminal draws |cluster| |width| columns wide.
  void DrawsAs(const std::string& cluster, int width) { drawn_widths_[cluster] = width; }
  // What the terminal answers about DEC mode 2027: 0 it does not know it, 2
  // it is off and can be turned on.
  void KnowsClusterMode(int answer) { cluster_mode_answer_ = answer; }
  // Whether DEC mode 2027 is on.
  bool cluster_mode() const { return cluster_mode_; }
  // Whether it speaks the kitty keyboard protocol (answers its query).
  void KnowsKittyKeys() { kitty_flags_ = 0; }
  // The kitty protocol's flags pushed and not popped, oldest first.
  const std::vector<int>& kitty_stack() const { return kitty_stack_; }
  // How often the flags were asked for, and pushed.
  int kitty_queries() const { return kitty_queries_; }
  int kitty_pushes() const { return kitty_pushes_; }
  // Whether what is drawn now is drawn dim.
  bool dim() const { return dim_; }
  // The kind of terminal it says it is and its version (ESC [ > kind ;
  // version ; 0 c): 84 as tmux, 0 (as libvterm and xterm.js) if not told
  // otherwise.
  void SaysItIsOfKind(int kind, int version = 0) {
    kind_ = kind;
    version_ = version;
  }
  // How many times the cursor's position was asked for.
  int cursor_requests() const { return cursor_requests_; }
  // The terminal's answers since the last call, to be read by the program.
  std::string TakeReplies() {
    std::string replies;
    replies.swap(replies_);
    return replies;
  }

  // How wide this terminal draws |cluster|.
  int WidthOf(std::string_view cluster) const {
    auto it = drawn_widths_.find(std::string(cluster));
    if (it != drawn_widths_.end()) return it->second;
    return TableWidth(cluster);
  }

  const Cell& At(int row, int col) const {
    return grid_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  }

  // The characters on |row|, an empty cell as a space, without the blanks at
  // the end.
  std::string RowText(int row) const {
    std::string text;
    for (const Cell& cell : grid_[static_cast<size_t>(row)]) {
      if (!cell.wide_tail) text += cell.text.empty() ? " " : cell.text;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // Marks the rows above the cursor's as earlier output, not to be touched.
  void MarkEarlierOutput() {
    for (int row = 0; row < row_; ++row) earlier_[static_cast<size_t>(row)] = true;
  }

  // Which lines a resize rewraps to the new width.
  enum class Reflow {
    kAll,               // as tmux and alacritty do (the model's own way, above)
    kAllKeepingTop,     // all, the room taken below the cursor first, as kitty does
    kAllButCursorLine,  // as xterm.js does unless told to reflow the cursor's line too
    kNone,              // as libvterm 0.1.4, xterm and GNU screen do
  };
  void ReflowsOnResize(Reflow reflow) { reflow_ = reflow; }

  // The terminal is now |cols| wide and |rows| high. A line that is not
  // rewrapped keeps its rows, cut to the new width; the cursor on it stays
  // on its row, in its column or the last one.
  void Resize(int cols, int rows) {
    struct Line {
      Row cells;
      bool earlier;
      size_t first_row, rows;  // in the grid as it was
    };
    std::vector<Line> lines;
    size_t cursor_line = 0, cursor_cell = 0;
    bool cursor_at_end = false;
    for (size_t row = 0; row < grid_.size(); ++row) {
      if (row == 0 || !wrapped_[row - 1]) lines.push_back({{}, earlier_[row], row, 0});
      ++lines.back().rows;
      Row& cells = lines.back().cells;
      size_t used = CellsUsed(grid_[row]);
      if (static_cast<int>(row) == row_) {
        size_t col = static_cast<size_t>(wrap_pending_ ? cols_ : col_);
        cursor_line = lines.size() - 1;
        cursor_at_end = col >= used;
        cursor_cell = cells.size() + col;
      }
      cells.insert(cells.end(), grid_[row].begin(), grid_[row].begin() + static_cast<long>(used));
    }
    std::vector<Row> grid;
    std::vector<bool> wrapped, earlier;
    int cursor_row = 0, cursor_col = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
      if (reflow_ == Reflow::kNone ||
          (reflow_ == Reflow::kAllButCursorLine && line == cursor_line)) {
        for (size_t row = lines[line].first_row; row < lines[line].first_row + lines[line].rows;
             ++row) {
          if (static_cast<int>(row) == row_) {
            cursor_row = static_cast<int>(grid.size());
            cursor_col = std::min(wrap_pending_ ? cols_ : col_, cols - 1);
          }
          grid.emplace_back(static_cast<size_t>(cols));
          for (int col = 0; col < std::min(cols, cols_); ++col)
            grid.back()[static_cast<size_t>(col)] = At(static_cast<int>(row), col);
          // A wide character cut by the new margin goes.
          if (cols < cols_ && At(static_cast<int>(row), cols).wide_tail) {
            for (int col = cols - 1; col >= 0; --col) {
              bool head = !grid.back()[static_cast<size_t>(col)].wide_tail;
              grid.back()[static_cast<size_t>(col)] = {};
              if (head) break;
            }
          }
          wrapped.push_back(wrapped_[row]);
          earlier.push_back(earlier_[row]);
        }
        continue;
      }
      const Row& cells = lines[line].cells;
      grid.emplace_back(static_cast<size_t>(cols));
      wrapped.push_back(false);
      earlier.push_back(lines[line].earlier);
      int col = 0;
      for (size_t cell = 0; cell < cells.size(); ++cell) {
        int width = cell + 1 < cells.size() && cells[cell + 1].wide_tail ? 2 : 1;
        if (col + width > cols) {
          wrapped.back() = true;
          grid.emplace_back(static_cast<size_t>(cols));
          wrapped.push_back(false);
          earlier.push_back(lines[line].earlier);
          col = 0;
        }
        if (line == cursor_line && !cursor_at_end && cell == cursor_cell) {
          cursor_row = static_cast<int>(grid.size()) - 1;
          cursor_col = col;
        }
        for (int i = 0; i < width; ++i)
          grid.back()[static_cast<size_t>(col++)] = cells[cell + static_cast<size_t>(i)];
        cell += static_cast<size_t>(width - 1);
      }
      if (line == cursor_line && cursor_at_end) {
        cursor_row = static_cast<int>(grid.size()) - 1;
        cursor_col = static_cast<int>(CellsUsed(grid.back()));
      }
    }
    // The last rows stay on the screen.
    while (grid.size() < static_cast<size_t>(rows)) {
      grid.emplace_back(static_cast<size_t>(cols));
      wrapped.push_back(false);
      earlier.push_back(false);
    }
    size_t gone = grid.size() - static_cast<size_t>(rows);
    // Fewer rows, or lines that take more rows where the room below the
    // cursor goes first: the blank rows below the cursor go first.
    bool below_first = rows < rows_ || reflow_ == Reflow::kAllKeepingTop;
    while (gone > 0 && below_first && static_cast<int>(grid.size()) - 1 > cursor_row &&
           CellsUsed(grid.back()) == 0) {
      grid.pop_back();
      wrapped.pop_back();
      earlier.pop_back();
      --gone;
    }
    grid.erase(grid.begin(), grid.begin() + static_cast<long>(gone));
    wrapped.erase(wrapped.begin(), wrapped.begin() + static_cast<long>(gone));
    earlier.erase(earlier.begin(), earlier.begin() + static_cast<long>(gone));
    scrolled_ += static_cast<int>(gone);
    grid_ = std::move(grid);
    wrapped_ = std::move(wrapped);
    earlier_ = std::move(earlier);
    rows_ = rows;
    cols_ = cols;
    row_ = std::max(cursor_row - static_cast<int>(gone), 0);
    wrap_pending_ = cursor_col >= cols;
    col_ = std::min(cursor_col, cols - 1);
  }

  // Puts the cursor at |row|, |col|, as earlier output would have left it.
  void MoveTo(int row, int col) {
    row_ = row;
    col_ = col;
    wrap_pending_ = false;
  }

  // Takes |bytes| as the terminal would. A sequence or a character cut short
  // at the end waits for the next call.
  void Write(std::string_view bytes) {
    pending_.append(bytes);
    size_t at = 0;
    while (at < pending_.size()) {
      size_t used = Step(std::string_view(pending_).substr(at));
      if (used == 0) break;
      at += used;
    }
    pending_.erase(0, at);
  }

 private:
  using Row = std::vector<Cell>;

  // Takes the control, sequence or character at the start of |bytes|;
  // returns how many bytes it took, 0 if it is not complete yet.
  size_t Step(std::string_view bytes) {
    unsigned char byte = static_cast<unsigned char>(bytes[0]);
    if (line_feed_before_) {
      // Whether the terminal turns a line feed into a carriage return and a
      // line feed or not, the writer cannot know: it must say which it means.
      line_feed_before_ = false;
      if (byte != '\r') faults_.push_back("a line feed not followed by a carriage return");
    }
    if (byte == '\r') {
      col_ = 0;
      wrap_pending_ = false;
      return 1;
    }
    if (byte == '\n') {
      LineFeed();
      line_feed_before_ = true;
      return 1;
    }
    if (byte == 0x1B) return Sequence(bytes);
    if (byte < 0x20 || byte == 0x7F) {
      faults_.push_back("control byte " + std::to_string(byte));
      return 1;
    }
    uint32_t code_point;
    size_t length = DecodeUtf8(bytes, &code_point);
    if (length == 0) {
      if (IsCutShortUtf8(bytes.substr(0, std::min<size_t>(bytes.size(), 3)))) return 0;
      faults_.push_back("a byte that is not UTF-8");
      return 1;
    }
    if (code_point >= 0x80 && code_point <= 0x9F) {
      faults_.push_back("C1 control " + std::to_string(code_point));
      return length;
    }
    // A cluster ends before a control, an escape or a byte that is not
    // UTF-8, as grapheme.h has it.
    size_t end = NextClusterEnd(bytes, 0);
    Print(bytes.substr(0, end));
    return end;
  }

  // The kitty keyboard protocol, the device attributes and dim text: true
  // if the sequence was one of those, taken.
  bool KeyboardOrAttributes(const std::string& parameter, const std::string& intermediate,
                            char final_byte) {
    if (intermediate.empty() && final_byte == 'u' && !parameter.empty() &&
        (parameter[0] == '?' || parameter[0] == '>' || parameter[0] == '<')) {
      // The kitty keyboard protocol: asked for its flags (which a terminal
      // that does not know it ignores), pushed, popped.
      if (parameter == "?") {
        ++kitty_queries_;
        if (kitty_flags_ >= 0) {
          // (Piece by piece: g++ 12 warns of "..." + a string.)
          replies_ += "\x1b[?";
          replies_ += std::to_string(kitty_stack_.empty() ? 0 : kitty_stack_.back());
          replies_ += 'u';
        }
      } else if (kitty_flags_ < 0) {
        faults_.push_back("kitty keys pushed or popped where the terminal does not know them");
      } else if (parameter[0] == '>') {
        ++kitty_pushes_;
        kitty_stack_.push_back(std::atoi(parameter.c_str() + 1));
      } else if (kitty_stack_.empty()) {
        faults_.push_back("kitty keys popped more often than pushed");
      } else {
        kitty_stack_.pop_back();
      }
      return true;
    }
    if (parameter.empty() && intermediate.empty() && final_byte == 'c') {
      replies_ += "\x1b[?62;22c";  // a VT220 with colours
      return true;
    }
    if ((parameter == "2" || parameter == "22") && intermediate.empty() && final_byte == 'm') {
      dim_ = parameter == "2";  // dim on, and off again
      return true;
    }
    return false;
  }

  size_t Sequence(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    if (bytes[1] != '[') {
      faults_.push_back("ESC " + std::string(1, bytes[1]));
      return 2;
    }
    size_t end = 2;
    while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
    size_t intermediates = end;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
    if (end == bytes.size()) return 0;
    std::string parameter(bytes.substr(2, intermediates - 2));
    std::string intermediate(bytes.substr(intermediates, end - intermediates));
    char final_byte = bytes[end];
    if (parameter == "?2004" && (final_byte == 'h' || final_byte == 'l')) {
      bracketed_paste_ = final_byte == 'h';
      return end + 1;
    }
    if (parameter == "?2027" && intermediate == "$" && final_byte == 'p') {
      replies_ += "\x1b[?2027;" + std::to_string(cluster_mode_ ? 1 : cluster_mode_answer_) + "$y";
      return end + 1;
    }
    if (parameter == "?2027" && (final_byte == 'h' || final_byte == 'l')) {
      if (cluster_mode_answer_ == 0) faults_.push_back("mode 2027 set where it is not known");
      cluster_mode_ = final_byte == 'h';
      return end + 1;
    }
    if (KeyboardOrAttributes(parameter, intermediate, final_byte)) return end + 1;
    if ((parameter == ">" || parameter == ">0") && intermediate.empty() && final_byte == 'c') {
      char answer[32];
      snprintf(answer, sizeof answer, "\x1b[>%d;%d;0c", kind_, version_);
      replies_ += answer;
      return end + 1;
    }
    if (parameter == "6" && intermediate.empty() && final_byte == 'n') {
      ++cursor_requests_;
      char report[32];
      snprintf(report, sizeof report, "\x1b[%d;%dR", row_ + 1, col_ + 1);
      replies_ += report;
      return end + 1;
    }
    if (!intermediate.empty()) {
      faults_.push_back("CSI " + parameter + intermediate + final_byte);
      return end + 1;
    }
    int n = 0;
    for (char c : parameter) {
      if (c < '0' || c > '9') {
        faults_.push_back("CSI " + parameter + final_byte);
        return end + 1;
      }
      n = std::min(n * 10 + (c - '0'), 100000);
    }
    int count = std::max(n, 1);
    switch (final_byte) {
      case 'A':
        row_ = std::max(row_ - count, 0);
        wrap_pending_ = false;
        break;
      case 'B':
        row_ = std::min(row_ + count, rows_ - 1);
        wrap_pending_ = false;
        break;
      case 'C':
        col_ = std::min(col_ + count, cols_ - 1);
        wrap_pending_ = false;
        break;
      case 'D':
        col_ = std::max(col_ - count, 0);
        wrap_pending_ = false;
        break;
      case 'J':  // erase in display: 0 from the cursor on, 1 up to it, 2 all
        if (n == 0 || n == 2) {
          EraseCells(row_, n == 0 ? col_ : 0, cols_);
          for (int row = row_ + 1; row < rows_; ++row) EraseCells(row, 0, cols_);
        }
        if (n == 1 || n == 2) {
          for (int row = 0; row < row_; ++row) EraseCells(row, 0, cols_);
          EraseCells(row_, 0, n == 1 ? col_ + 1 : cols_);
        }
        break;
      case 'K':  // erase in line: 0 from the cursor on, 1 up to it, 2 all
        EraseCells(row_, n == 0 ? col_ : 0, n == 1 ? col_ + 1 : cols_);
        break;
      default: faults_.push_back("CSI " + parameter + final_byte); break;
    }
    return end + 1;
  }

  void Print(std::string_view cluster) {
    int width = WidthOf(cluster);
    if (width == 0) {
      // On the character before: the one under the cursor if it waits to
      // wrap, else the one to the left (a wide one starts a cell earlier).
      int col = wrap_pending_ ? col_ : col_ - 1;
      while (col > 0 && At(row_, col).wide_tail) --col;
      if (col >= 0) CellAt(row_, col).text.append(cluster);
      return;
    }
    if (width > cols_) {
      // A cluster of several code points as wide as they are together
      // (spacing marks, or a skin tone after what is no emoji) fills a row
      // too narrow for it; one wide character never comes to such a row.
      uint32_t code_point;
      if (DecodeUtf8(cluster, &code_point) == cluster.size()) {
        faults_.push_back("a wide character on a screen too narrow for it");
        return;
      }
      width = cols_;
    }
    if (wrap_pending_ || col_ + width > cols_) {
      // A wide character that does not fit leaves the last column as it was.
      wrapped_[static_cast<size_t>(row_)] = true;
      col_ = 0;
      LineFeed();
    }
    if (earlier_[static_cast<size_t>(row_)]) faults_.push_back("a character over earlier output");
    for (int col = col_; col < col_ + width; ++col) Unpair(row_, col);
    CellAt(row_, col_) = {std::string(cluster), false};
    for (int col = col_ + 1; col < col_ + width; ++col) CellAt(row_, col) = {"", true};
    col_ += width;
    if (col_ == cols_) {
      col_ = cols_ - 1;
      wrap_pending_ = true;
    }
  }

  void LineFeed() {
    wrap_pending_ = false;
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    grid_.erase(grid_.begin());
    grid_.emplace_back(static_cast<size_t>(cols_));
    wrapped_.erase(wrapped_.begin());
    wrapped_.push_back(false);
    earlier_.erase(earlier_.begin());
    earlier_.push_back(false);
    ++scrolled_;
  }

  // Before |row|, |col| is written over: the rest of a character of more
  // than one column there goes with it.
  void Unpair(int row, int col) {
    int first = col;
    while (first > 0 && At(row, first).wide_tail) --first;
    int last = col;
    while (last + 1 < cols_ && At(row, last + 1).wide_tail) ++last;
    if (first == last) return;
    for (int at = first; at <= last; ++at) CellAt(row, at) = {};
  }

  void EraseCells(int row, int from, int to) {
    if (from < to && earlier_[static_cast<size_t>(row)]) faults_.push_back("earlier output erased");
    // A row erased from its first column starts a line of its own (so tmux
    // has it); erased whole, it no longer wraps into the next either.
    if (from == 0 && row > 0) wrapped_[static_cast<size_t>(row - 1)] = false;
    if (from == 0 && to == cols_) wrapped_[static_cast<size_t>(row)] = false;
    for (int col = from; col < to; ++col) {
      Unpair(row, col);
      CellAt(row, col) = {};
    }
  }

  struct Range {
    uint32_t first, last;
  };
  static bool In(const Range* ranges, size_t count, uint32_t code_point) {
    for (size_t i = 0; i < count; ++i) {
      if (code_point >= ranges[i].first && code_point <= ranges[i].last) return true;
    }
    return false;
  }

  // The columns of one code point drawn on its own, from the model's table.
  static int CodePointWidth(uint32_t code_point) {
    static constexpr Range kNone[] = {
        {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
        {0x064B, 0x065F},   {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C},
        {0x0941, 0x0948},   {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963},
        {0x1160, 0x11FF},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
        {0x202A, 0x202E},   {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xD7B0, 0xD7FF},
        {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0001, 0xE007F},
        {0xE0100, 0xE01EF},
    };
    static constexpr Range kTwo[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
        {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
        {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
        {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
        {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
        {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004},
        {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
        {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
        {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
        {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
        {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
        {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
        {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
        {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
        {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    if (In(kNone, std::size(kNone), code_point)) return 0;
    return In(kTwo, std::size(kTwo), code_point) ? 2 : 1;
  }

  // The width of |cluster| from the model's table: the code points' widths
  // added up, but two for an emoji sequence.
  static int TableWidth(std::string_view cluster) {
    std::vector<uint32_t> code_points;
    for (size_t at = 0; at < cluster.size();) {
      uint32_t code_point;
      size_t length = DecodeUtf8(cluster.substr(at), &code_point);
      if (length == 0) return 1;
      code_points.push_back(code_point);
      at += length;
    }
    auto is_flag_half = [](uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    if (code_points.size() >= 2 && is_flag_half(code_points[0]) && is_flag_half(code_points[1]))
      return 2;
    uint32_t first = code_points[0];
    bool tone = first >= 0x1F3FB && first <= 0x1F3FF;
    bool emoji = (first >= 0x1F000 && first <= 0x1FAFF && !is_flag_half(first) && !tone) ||
                 (first >= 0x2190 && first <= 0x2BFF) || first == 0x00A9 || first == 0x00AE ||
                 first == 0x203C || first == 0x2049 || first == 0x2122 || first == 0x2139 ||
                 first == 0x3030 || first == 0x303D || first == 0x3297 || first == 0x3299;
    bool keycap = (first >= '0' && first <= '9') || first == '#' || first == '*';
    int width = 0;
    for (size_t i = 0; i < code_points.size(); ++i) {
      uint32_t c = code_points[i];
      if (i > 0 && (emoji || keycap) && c == 0xFE0F) return 2;
      if (i > 0 && emoji && c >= 0x1F3FB && c <= 0x1F3FF) return 2;
      if (i > 0 && emoji && c == 0x200D && i + 1 < code_points.size()) return 2;
      width += CodePointWidth(c);
    }
    return width;
  }

  // The cells of |row| up to the last one drawn on.
  static size_t CellsUsed(const Row& row) {
    size_t used = row.size();
    while (used > 0 && row[used - 1].text.empty() && !row[used - 1].wide_tail) --used;
    return used;
  }

  Cell& CellAt(int row, int col) {
    return grid_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  }

  int rows_, cols_;
  std::vector<Row> grid_;
  std::vector<bool> wrapped_;  // the row wrapped into the next: they are one line
  std::vector<bool> earlier_;  // the row holds earlier output
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  bool line_feed_before_ = false;
  int scrolled_ = 0;
  std::string pending_;
  std::vector<std::string> faults_;
  bool bracketed_paste_ = false;
  std::map<std::string, int> drawn_widths_;
  std::string replies_;
  int kitty_flags_ = -1;  // -1: the protocol is not known here
  std::vector<int> kitty_stack_;
  int kitty_queries_ = 0;
  int kitty_pushes_ = 0;
  bool dim_ = false;
  int cluster_mode_answer_ = 0;
  bool cluster_mode_ = false;
  int cursor_requests_ = 0;
  Reflow reflow_ = Reflow::kAll;
  int kind_ = 0;
  int version_ = 0;
};
