#include "terminal/screen.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

#include "base/grapheme.h"
#include "base/utf8.h"
#include "terminal/line_buffer.h"

namespace {

constexpr std::string_view kReplacementMark = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";   // U+200B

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

Glyph GlyphAt(std::string_view line, size_t offset) {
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
    glyph.width = ClusterWidth(cluster);
    glyph.lead_width = CharWidth(code_point);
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
  Layout(int cols, int row) : cols_(cols), row_(row) {}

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
  int col_ = 0;  // cols_ when the row is full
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

}  // namespace

Position PositionOf(std::string_view line, size_t offset, int cols) {
  Layout layout(std::max(cols, 1), 0);
  for (size_t at = 0; at < line.size();) {
    Glyph glyph = GlyphAt(line, at);
    Position start = layout.Place(&glyph);
    if (at >= offset) return start;
    at = glyph.end;
  }
  return layout.Next();
}

void Redraw(std::string_view line, size_t cursor, size_t unchanged, ScreenState* state,
            std::string* out) {
  int cols = std::max(state->cols, 1);
  cursor = std::min(cursor, line.size());
  size_t settled = state->fresh ? 0 : SettledLength(line, std::min(unchanged, line.size()));
  // The last unchanged character is drawn again with its row: marks may have
  // joined it, and what followed it on the row may have moved on. When it
  // starts its row, the row before is drawn again too: the character may
  // have grown (a spacing mark or a skin tone joined it) and left the end of
  // that row for this one.
  size_t last_settled = settled > 0 ? PreviousCharacter(line, settled) : 0;

  // Lay out the line up to that character, to find its row and the first
  // character on that row.
  Layout layout(cols, 0);
  Position cursor_at{0, 0};
  bool cursor_found = false;
  int row = 0;
  size_t row_first = 0, previous_row_first = 0;
  size_t at = 0;
  while (at < line.size()) {
    Glyph glyph = GlyphAt(line, at);
    Position start = layout.Place(&glyph);
    if (start.row != row) {
      row = start.row;
      previous_row_first = row_first;
      row_first = at;
    }
    if (at >= last_settled) {
      if (row_first == at && row > 0) {
        --row;
        row_first = previous_row_first;
      }
      break;
    }
    if (!cursor_found && at >= cursor) {
      cursor_at = start;
      cursor_found = true;
    }
    at = glyph.end;
  }

  if (state->fresh) {
    out->append("\r\x1b[J");
  } else {
    AppendMove(state->cursor_row - row, 'A', out);
    AppendMove(row - state->cursor_row, 'B', out);
    out->append("\r\x1b[J");
  }
  Layout draw(cols, row);
  for (at = row_first; at < line.size();) {
    Glyph glyph = GlyphAt(line, at);
    Position start = draw.Place(&glyph);
    if (!cursor_found && at >= cursor) {
      cursor_at = start;
      cursor_found = true;
    }
    AppendGlyph(line, glyph, out);
    at = glyph.end;
  }
  if (!cursor_found) cursor_at = draw.Next();

  // Now to the cursor, from the end of what was drawn.
  if (draw.full() && cursor_at.row == draw.row() + 1) {
    out->append("\n\r");  // the row after a full one, which may not exist yet
  } else if (draw.full() || cursor_at.row != draw.row() || cursor_at.col != draw.col()) {
    AppendMove(draw.row() - cursor_at.row, 'A', out);
    out->push_back('\r');
    AppendMove(cursor_at.col, 'C', out);
  }
  state->cursor_row = cursor_at.row;
  state->fresh = false;
}
