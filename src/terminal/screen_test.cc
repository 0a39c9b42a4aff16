#include "terminal/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/grapheme.h"
#include "base/utf8.h"
#include "terminal/key_decoder.h"
#include "terminal/line_buffer.h"
#include "terminal/vt_model_test_util.h"

namespace {

TEST(PositionOf, LaysCharactersOutAsTerminalsDo) {
  struct {
    std::string line;
    size_t offset;
    int cols;
    int row, col;
  } cases[] = {
      {"abc", 0, 40, 0, 0},
      {"abc", 2, 40, 0, 2},
      {"abc", 3, 40, 0, 3},
      {"", 0, 40, 0, 0},
      // A full row: the next character starts the next row.
      {"abc", 3, 3, 1, 0},
      {"abcd", 3, 3, 1, 0},
      {"abcdefg", 7, 3, 2, 1},
      // Wide characters; one that does not fit leaves the last column empty.
      {"a中b", 4, 40, 0, 3},
      {"a中", 4, 3, 1, 0},
      {"ab中", 2, 3, 1, 0},
      {"ab中", 5, 3, 1, 2},
      {"abcdef中", 6, 7, 1, 0},
      {"abcde中", 5, 7, 0, 5},
      {"abcde中", 8, 7, 1, 0},
      {"ｱｲ\U0001F600", 6, 40, 0, 2},
      {"ｱｲ\U0001F600", 10, 40, 0, 4},
      // Marks take no column; an offset inside a character counts as the
      // start of the next.
      {"e\u0301x", 3, 40, 0, 1},
      {"e\u0301x", 1, 40, 0, 1},
      {"e\u0301x", 4, 40, 0, 2},
      {"\u1100\u1161x", 6, 40, 0, 2},
      {"ab\u0301", 4, 2, 1, 0},  // the mark is on the b, which filled the row
      // What is shown as a replacement mark is one column wide.
      {"\xff\xfeZ", 2, 40, 0, 2},
      {"\xe4\xb8Z", 2, 40, 0, 2},
      {"\x01Z", 1, 40, 0, 1},
      {"\x7fZ", 1, 40, 0, 1},
      {"\xc2\x85Z", 2, 40, 0, 1},  // C1 control
      {"\x1b[31mZ", 5, 40, 0, 5},  // an escape sequence is shown, never run
      // Tabs go to the next multiple of 8, at most to the end of the row.
      {"\tx", 1, 40, 0, 8},
      {"ab\tx", 3, 40, 0, 8},
      {"12345678\tx", 9, 40, 0, 16},
      {"12345678\tx", 9, 10, 1, 0},
      {"123456789\tx", 10, 10, 1, 0},
      {"1234567890\tx", 10, 10, 1, 0},
      {"1234567890\tx", 11, 10, 1, 8},
      // A cluster of several code points goes whole to the next row when it
      // does not fit, and takes the columns ClusterWidth gives it.
      {"ab\U0001F1E8\U0001F1F3x", 2, 3, 1, 0},
      {"ab\U0001F1E8\U0001F1F3x", 10, 3, 1, 2},
      {"a\U0001F44D\U0001F3FDx", 9, 3, 1, 0},  // a skin tone: fits exactly
      {"ab\U0001F468\u200d\U0001F469\u200d\U0001F467x", 2, 3, 1, 0},
      {"ab\U0001F468\u200d\U0001F469\u200d\U0001F467x", 20, 3, 1, 2},
      {"ab\u0915\u0903x", 2, 3, 1, 0},
      {"ab\u0915\u0903x", 8, 3, 1, 2},
      {"abe\u0301x", 5, 3, 1, 0},
      {"a\u1100\u1161\u11a8x", 10, 40, 0, 3},
      // Inside a cluster counts as its end.
      {"a\U0001F1E8\U0001F1F3x", 5, 40, 0, 3},
      // A narrow screen still lays everything out.
      {"ab", 1, 1, 1, 0},
      {"a中", 1, 1, 1, 0},
      // A line feed (an answer of several lines) ends its row where its
      // text ends; after a full row it starts just the one row after it.
      {"ab\ncd", 2, 40, 0, 2},
      {"ab\ncd", 3, 40, 1, 0},
      {"ab\ncd", 5, 40, 1, 2},
      {"ab\n", 3, 40, 1, 0},
      {"\n\n", 2, 40, 2, 0},
      {"abc\nd", 3, 3, 0, 2},
      {"abc\nd", 4, 3, 1, 0},
      {"abc\nd", 5, 3, 1, 1},
      {"ab中\nx", 5, 3, 1, 2},  // 中 went to the next row; the line feed follows it
      {"ab中\nx", 6, 3, 2, 0},
  };
  for (const auto& c : cases) {
    Position at = PositionOf(c.line, c.offset, c.cols);
    EXPECT_EQ(at.row, c.row) << testing::PrintToString(c.line) << " at " << c.offset;
    EXPECT_EQ(at.col, c.col) << testing::PrintToString(c.line) << " at " << c.offset;
  }
}

// What the screen should hold for |line| drawn from the start of logical row
// 0: the cells each character covers, by row and column, and the blanks
// before a character that a terminal measuring code points one by one would
// start on the row it does not fit on.
std::vector<std::vector<VtModel::Cell>> ExpectedCells(std::string_view line, int cols) {
  std::vector<std::vector<VtModel::Cell>> rows;
  auto cell = [&](int row, int col) -> VtModel::Cell& {
    while (static_cast<int>(rows.size()) <= row) rows.emplace_back(static_cast<size_t>(cols));
    return rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
  };
  Position last{-1, 0};  // the cell drawn last, which a zero-width character joins
  Position next{0, 0};   // where the next character would go without wrapping
  // Each character is placed from the start of its row, which places it as
  // from the start of the line: that keeps a long line's layout linear.
  size_t row_start = 0;
  int row_start_row = 0;
  for (size_t at = 0; at < line.size();) {
    size_t end = NextCharacter(line, at);
    std::string_view cluster = line.substr(at, end - at);
    Position start = PositionOf(line.substr(row_start), at - row_start, cols);
    start.row += row_start_row;
    if (start.col == 0) {
      row_start = at;
      row_start_row = start.row;
    }
    uint32_t code_point;
    size_t length = DecodeUtf8(cluster, &code_point);
    int width = 1;
    if (length > 0 && code_point == '\n') {
      // Nothing drawn: the rest of the row stays empty, the next row starts.
      next = Position{start.row + 1, 0};
      last = Position{-1, 0};
      at = end;
      continue;
    }
    if (length > 0 && code_point == '\t') {
      width = std::min(8 - start.col % 8, cols - start.col);
      for (int col = start.col; col < start.col + width; ++col)
        cell(start.row, col).text.assign(1, ' ');
    } else if (length == 0 || IsControl(code_point)) {
      cell(start.row, start.col).text = "\xEF\xBF\xBD";
    } else if (width = ClusterWidth(cluster); width > 0) {
      // One that would join a blank or a replacement mark drawn before it
      // comes after a zero width space, which the cell before takes.
      bool after_other =
          at > 0 && (DecodeUtf8(line.substr(PreviousCharacter(line, at)), &code_point) == 0 ||
                     IsControl(code_point));
      DecodeUtf8(cluster, &code_point);
      bool joins = NextCharacter("\xEF\xBF\xBD" + std::string(cluster.substr(0, length)), 0) > 3;
      if (start.row == next.row + 1 && next.col < cols &&
          next.col + CharWidth(code_point) <= cols) {
        for (int col = next.col; col < cols; ++col) cell(next.row, col).text = " ";
        last = Position{next.row, cols - 1};
        after_other = true;
      }
      if (joins && after_other) cell(last.row, last.col).text += "\u200b";
      cell(start.row, start.col).text = std::string(cluster);
      width = std::min(width, cols - start.col);  // wider than the row: it fills the row
      for (int col = start.col + 1; col < start.col + width; ++col)
        cell(start.row, col).wide_tail = true;
    } else {
      if (last.row >= 0) cell(last.row, last.col).text += cluster;
      at = end;
      continue;
    }
    last = Position{start.row, start.col + width - 1};
    while (last.col > start.col && cell(last.row, last.col).wide_tail) --last.col;
    next = Position{start.row, start.col + width};
    at = end;
  }
  return rows;
}

std::string Dump(const VtModel& vt) {
  std::string dump;
  for (int row = 0; row < vt.rows(); ++row) {
    dump += '|';
    dump += vt.RowText(row);
    dump += '\n';
  }
  return dump;
}

// The line editor on a model terminal: a prompt, the answer being edited,
// and what is drawn. The screen has a row of earlier output above the
// prompt, which must stay as it is.
class EditorOnScreen {
 public:
  EditorOnScreen(std::string prompt, int cols, int rows = 40)
      : prompt_(std::move(prompt)), vt_(rows, cols) {
    vt_.Write(kEarlierOutput);
    vt_.Write("\r\n");
    vt_.MarkEarlierOutput();
    state_.cols = cols;
    state_.rows = rows;
    Draw(0);
  }

  // Types |bytes| as a terminal would send them.
  void Type(std::string_view bytes) {
    std::vector<Key> keys;
    decoder_.Feed(bytes, &keys);
    decoder_.Flush(&keys);
    for (const Key& key : keys) Press(key);
  }
  void Press(KeyKind kind) { Press(Key{kind, {}}); }
  void Press(const Key& key) {
    size_t same = ApplyKey(&buffer_, key);
    Draw(prompt_.size() + same);
  }

  // The terminal rewraps as |reflow| says when resized, and the editor asks
  // it where its cursor is then, as the line editor does.
  void ReportsAfterResizes(VtModel::Reflow reflow) {
    vt_.ReflowsOnResize(reflow);
    reports_ = true;
  }

  // The terminal is resized, and says so.
  void Resize(int cols, int rows) {
    vt_.Resize(cols, rows);
    if (reports_) {
      ResizeReport report{{vt_.cursor_row(), vt_.cursor_col()}, &known_};
      Resized(line(), cols, rows, &state_, &report);
    } else {
      Resized(line(), cols, rows, &state_);
    }
    Draw(0);
  }

  const LineBuffer& buffer() const { return buffer_; }
  const std::string& last_output() const { return last_output_; }
  const VtModel& vt() const { return vt_; }
  std::string line() const { return prompt_ + buffer_.text; }

  // Whether the screen shows the prompt and the answer laid out as
  // PositionOf says, nothing after them, the earlier output untouched, and
  // the cursor where it belongs. A line taller than the screen shows as a
  // window of as many of its rows as the screen holds, around the cursor.
  //
  // With |leftovers|, rows of the line as it was may stay between the
  // earlier output and the line (where a resize could not tell where the
  // line started, it is drawn again lower rather than over earlier output).
  testing::AssertionResult Shows(bool leftovers = false) const {
    std::string line = this->line();
    int cols = vt_.cols();
    auto expected = ExpectedCells(line, cols);
    Position cursor = PositionOf(line, prompt_.size() + buffer_.cursor, cols);
    int total = std::max(static_cast<int>(expected.size()), cursor.row + 1);
    int origin = kOrigin - vt_.scrolled();  // the screen row of the prompt's first row
    // The screen row of the line's first row, if the cursor is in its place.
    int top = vt_.cursor_row() - cursor.row;
    if (leftovers && top > origin) {
      for (int row = 0; row < origin; ++row) {
        if (vt_.RowText(row) != (row == origin - 1 ? kEarlierOutput : ""))
          return testing::AssertionFailure() << "earlier output gone from row " << row << "\n"
                                             << Dump(vt_);
      }
      origin = top;
    }
    if (origin > 0 ? top != origin : top > 0)
      return testing::AssertionFailure()
             << "the line starts at row " << top << ", not " << origin << " (cursor at "
             << vt_.cursor_row() << "," << vt_.cursor_col() << ")\n"
             << Dump(vt_);
    if (top < 0 && !leftovers && (total <= vt_.rows() || vt_.rows() - top > total))
      return testing::AssertionFailure()
             << "rows of the line left out from row " << top << " for " << total << " rows\n"
             << Dump(vt_);
    for (int row = 0; row < vt_.rows(); ++row) {
      if (row < top) {
        if (leftovers) continue;  // checked above
        if (vt_.RowText(row) != (row == top - 1 ? kEarlierOutput : ""))
          return testing::AssertionFailure() << "earlier output gone from row " << row << "\n"
                                             << Dump(vt_);
        continue;
      }
      size_t logical = static_cast<size_t>(row - top);
      for (int col = 0; col < cols; ++col) {
        VtModel::Cell want = logical < expected.size() ? expected[logical][static_cast<size_t>(col)]
                                                       : VtModel::Cell{};
        if (!(vt_.At(row, col) == want))
          return testing::AssertionFailure() << "row " << row << " column " << col << " holds "
                                             << testing::PrintToString(vt_.At(row, col).text)
                                             << ", not " << testing::PrintToString(want.text)
                                             << " for " << testing::PrintToString(line) << "\n"
                                             << Dump(vt_);
      }
    }
    if (vt_.cursor_col() != cursor.col || vt_.wrap_pending())
      return testing::AssertionFailure()
             << "cursor at " << vt_.cursor_row() << "," << vt_.cursor_col()
             << (vt_.wrap_pending() ? " waiting to wrap" : "") << ", not at " << top + cursor.row
             << "," << cursor.col << " for " << testing::PrintToString(line) << "\n"
             << Dump(vt_);
    if (!vt_.faults().empty())
      return testing::AssertionFailure() << "the terminal got " << vt_.faults().front();
    if (!OnlyAllowedSequences(all_output_))
      return testing::AssertionFailure() << "a sequence that is not a relative move or an erase in "
                                         << testing::PrintToString(all_output_);
    return testing::AssertionSuccess();
  }

 private:
  static constexpr int kOrigin = 1;  // the screen row where the prompt starts
  static constexpr const char* kEarlierOutput = "$";

  void Draw(size_t unchanged) {
    std::string out;
    Redraw(line(), prompt_.size() + buffer_.cursor, unchanged, &state_, &out);
    FollowScrolling(&state_);
    vt_.Write(out);
    last_output_ = out;
    all_output_ += out;
  }

  // Whether the only sequences in |out| are ESC [ n A, B, C, ESC [ J and
  // ESC [ K: nothing that positions the cursor on the screen as a whole.
  static bool OnlyAllowedSequences(std::string_view out) {
    for (size_t at = out.find('\x1b'); at != std::string_view::npos;
         at = out.find('\x1b', at + 1)) {
      size_t end = at + 2;
      if (at + 1 >= out.size() || out[at + 1] != '[') return false;
      while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
      if (end == out.size()) return false;
      bool counted = end > at + 2;
      char final_byte = out[end];
      if (counted ? std::string_view("ABC").find(final_byte) == std::string_view::npos
                  : final_byte != 'J' && final_byte != 'K')
        return false;
    }
    return true;
  }

  std::string prompt_;
  VtModel vt_;
  ScreenState state_;
  KeyDecoder decoder_;
  LineBuffer buffer_;
  std::string last_output_;
  std::string all_output_;
  bool reports_ = false;
  CursorLine known_ = CursorLine::kUnknown;
};

// Scripts of keys as a terminal sends them, checked after every key.
struct Script {
  const char* name;
  std::string prompt;
  int cols;
  std::vector<std::string> steps;  // each is typed, then the screen checked
  std::string answer;              // the answer at the end
};

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x01", kEnd = "\x05",
                  kBackspace = "\x7f", kDelete = "\x1b[3~", kWordLeft = "\x1b[1;5D";

std::vector<std::string> Repeat(const std::string& step, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), step);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each character of |text| as a step of its own.
std::vector<std::string> EachCharacter(std::string_view text) {
  std::vector<std::string> steps;
  for (size_t at = 0; at < text.size();) {
    size_t end = NextCharacter(text, at);
    steps.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return steps;
}

TEST(Redraw, ScriptsOfEdits) {
  const Script scripts[] = {
      {"typing and editing in a wide screen", "类型: ", 40,
       Join({EachCharacter("fix parser 处理空输入"),
             {kHome, kRight, kRight, kRight, "中", kEnd, kBackspace, kBackspace, "\x17", "\x19",
              kWordLeft, kDelete, "\x0b", "\x19"}}),
       "fix中 parser 理空"},
      {"wide characters wrapping in a narrow screen", "> ", 10,
       Join({EachCharacter("中文中文中文中文中文"),
             Repeat(kLeft, 5),
             {"x"},
             EachCharacter("ab"),
             {kBackspace, kBackspace, kBackspace, kDelete},
             Repeat(kRight, 3),
             {"y"},
             Repeat(kLeft, 8),
             {"\x0b"}}),
       "中"},
      {"a prompt longer than a row", "对本次提交进行简短描述(必填): ", 7,
       Join({EachCharacter("ab中c文d"),
             Repeat(kLeft, 4),
             {"\x15"},
             EachCharacter("新的"),
             {kEnd, "\x17", "\x19", "\x19"}}),
       "新的中c文d新的中c文d"},
      {"a line that fills its rows exactly", "12345", 10,
       Join({EachCharacter("abcde"),
             {kBackspace, "e", kLeft, kRight, kHome, kEnd},
             EachCharacter("fghijklmn"),
             {"o", kBackspace, "o", "\x15"},
             EachCharacter("1234567890")}),
       "1234567890"},
      {"a wide character that does not fit",
       "abcdef",
       7,
       {"中", kBackspace, "x", "中", kLeft, kBackspace, "y", "z", kBackspace, kBackspace, "中",
        kHome, "\x0b"},
       ""},
      {"marks typed after their character",
       "123456789",
       10,
       {"e", "\u0301", "\u0302", kBackspace, "a", "\u0301", kLeft, "\u0300", kHome, "\u0308"},
       "\u0308\u0300a\u0301"},
      {"Hangul jamo joining",
       "> ",
       10,
       {"\u1100", "\u1161", "\u11a8", "\u1100", kLeft, kBackspace},
       "\u1100"},
      {"clusters at the end of a row",
       "12345",
       7,
       {"a", "\U0001F1E8\U0001F1F3", kLeft, "x", kBackspace, kEnd, "\U0001F44D", "\U0001F3FD",
        kHome, kDelete, "\U0001F1E8", kEnd, "\u0915", "\u0903", kLeft, kLeft, kBackspace},
       // The indicator typed first pairs with the flag's first half.
       "\U0001F1E8\U0001F1E8\U0001F44D\U0001F3FD\u0915\u0903"},
      {"a character that grows past the end of its row",
       "12345",
       7,
       {"中", "\u0903", "\u0903", kBackspace, "\U0001F1E8", kHome, "ab", "\U0001F468", "\u200d",
        "\U0001F469"},
       "ab\U0001F468\u200d\U0001F469\U0001F1E8"},
      {"keys that edit nothing",
       "> ",
       10,
       {"abc", "\x0c", "\r", "\x10", "\x0e", "\t", kLeft, "\x0c"},
       "abc"},
      {"killing and yanking across rows", "$ ", 10,
       Join({{"git commit -m 提交信息和完整描述 done"},
             Repeat("\x17", 3),
             Repeat("\x19", 2),
             {kHome, "\033d", "\033f", "\x1b\x7f", "\x19"}}),
       " commit -m 提交信息和完整描述 done-m 提交信息和完整描述 done"},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    EditorOnScreen editor(script.prompt, script.cols);
    ASSERT_TRUE(editor.Shows());
    for (size_t i = 0; i < script.steps.size(); ++i) {
      editor.Type(script.steps[i]);
      ASSERT_TRUE(editor.Shows()) << "after step " << i << ": "
                                  << testing::PrintToString(script.steps[i]);
    }
    EXPECT_EQ(editor.buffer().text, script.answer);
  }
}

TEST(Redraw, BytesThatMakeACharacterOnlyTogether) {
  // Typed one by one, the bytes of 中 show as replacement marks until the
  // last makes them one wide character; deleting what kept them apart joins
  // them too.
  for (int cols : {40, 7, 4, 3}) {
    EditorOnScreen editor("ab", cols);
    for (std::string bytes : {"\xe4", "\xb8", "\xad", "\xe4", "X", "\xb8\xad"}) {
      editor.Press(Key{KeyKind::kText, bytes});
      ASSERT_TRUE(editor.Shows()) << testing::PrintToString(bytes) << " on " << cols;
    }
    for (KeyKind kind : {KeyKind::kLeft, KeyKind::kLeft, KeyKind::kLeft, KeyKind::kBackspace,
                         KeyKind::kEnd, KeyKind::kBackspace, KeyKind::kBackspace}) {
      editor.Press(kind);
      ASSERT_TRUE(editor.Shows()) << static_cast<int>(kind) << " on " << cols;
    }
  }
}

TEST(Redraw, ControlsAndTabsInTheText) {
  EditorOnScreen editor("> ", 10);
  for (std::string bytes : {"a\tb", "\x1b[2J", "\x01\x7f\xc2\x9b", "\t\t"}) {
    editor.Press(Key{KeyKind::kText, bytes});
    ASSERT_TRUE(editor.Shows()) << testing::PrintToString(bytes);
  }
  for (int i = 0; i < 12; ++i) {
    editor.Press(KeyKind::kLeft);
    editor.Press(Key{KeyKind::kText, "中"});
    ASSERT_TRUE(editor.Shows()) << i;
  }
}

TEST(Redraw, AnAnswerOfSeveralLines) {
  // A pasted body with its line breaks: drawn as rows of their own, and
  // edited across them, on screens where rows end exactly full too.
  for (int cols : {40, 10, 6, 3}) {
    EditorOnScreen editor("> ", cols, 30);
    editor.Press(Key{KeyKind::kText, "first line\nsecond\n\nthird 中文"});
    ASSERT_TRUE(editor.Shows()) << cols;
    // Left, Left, x, Home, 0123 LF, End, Ctrl-Left twice, Backspace twice
    // (the second joins two lines), y, End, LF, a line that fills a row
    // of 8 and its LF, Backspace, Home, Delete, two LFs.
    const char* keys[] = {"\x1b[D",    "\x1b[D",     "x",    "\x01", "0123\n",  "\x05",
                          "\x1b[1;5D", "\x1b[1;5D",  "\x7f", "\x7f", "y",       "\x05",
                          "\n",        "8chars!!\n", "\x7f", "\x01", "\x1b[3~", "\n\n"};
    for (const char* key : keys) {
      if (key[0] == '\n' || (key[0] >= ' ' && key[0] != 0x7f)) {
        editor.Press(Key{KeyKind::kText, key});  // text, line feeds and all, as a paste inserts it
      } else {
        editor.Type(key);
      }
      ASSERT_TRUE(editor.Shows()) << testing::PrintToString(key) << " on " << cols;
    }
  }
}

TEST(Redraw, ScrollsALineLongerThanTheScreen) {
  EditorOnScreen editor("> ", 10, 5);
  for (int i = 0; i < 40; ++i) {
    editor.Type(i % 3 == 0 ? "中" : "ab");
    ASSERT_TRUE(editor.Shows()) << i;
  }
  EXPECT_GT(editor.vt().scrolled(), 0);
  // Editing on the rows still on the screen.
  for (const std::string& key : {kLeft, kLeft, kBackspace, std::string("xyz"), kEnd, kBackspace}) {
    editor.Type(key);
    ASSERT_TRUE(editor.Shows()) << testing::PrintToString(key);
  }
}

TEST(Redraw, AppendingWritesOneRowMoreThanTheText) {
  for (int cols : {10, 40, 80}) {
    EditorOnScreen editor("说明本次提交的影响范围(必填): ", cols);
    for (int i = 0; i < 200; ++i) {
      std::string text = i % 2 ? "中文" : "abc";
      editor.Press(Key{KeyKind::kText, text});
      // A row holds at most three bytes a column: a Chinese character in two.
      ASSERT_LE(editor.last_output().size(), text.size() + 3 * static_cast<size_t>(cols) + 16)
          << testing::PrintToString(editor.last_output());
    }
    EXPECT_TRUE(editor.Shows());
  }
}

// Random keys and texts on random screens, with the screen checked after
// every key.
TEST(Redraw, RandomEditsShowTheLine) {
  const std::string pieces[] = {
      "a",          " ",          "中",     "文字",   "e\u0301",    "\u0301",     "\xff",
      "\xe4",       "\xb8\xad",   "\t",     "\u3000", "，",         "\x01",       "\xc2\x85",
      "\U0001F600", "xyz",        "ｱ",      "\u1161", "\U0001F1E8", "\U0001F1F3", "\u200d",
      "\U0001F3FD", "\U0001F468", "\u0903", "\ufe0f", "\u200b"};
  const char* prompts[] = {"", "> ", "类型: ", "对本次提交进行简短描述(必填): ", "123456"};
  std::mt19937 random(7);
  for (int session = 0; session < 60; ++session) {
    int cols = std::vector<int>{3, 7, 10, 40}[random() % 4];
    EditorOnScreen editor(prompts[random() % std::size(prompts)], cols, 60);
    for (int step = 0; step < 80; ++step) {
      Key key;
      key.kind = static_cast<KeyKind>(random() % (static_cast<int>(KeyKind::kTab) + 1));
      // Keep the line short enough for the screen: delete more once it is long.
      if (editor.buffer().text.size() > 60 && random() % 2) key.kind = KeyKind::kKillToStart;
      if (key.kind == KeyKind::kText || random() % 3 == 0) {
        key.kind = KeyKind::kText;
        int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) key.text += pieces[random() % std::size(pieces)];
      }
      editor.Press(key);
      ASSERT_TRUE(editor.Shows()) << "session " << session << " step " << step << " key "
                                  << static_cast<int>(key.kind) << " "
                                  << testing::PrintToString(key.text);
    }
  }
}

// Where a cursor report after a resize puts the line's first row: the way
// the column fits, or what earlier resizes or the line's screen row tell,
// else the lower of the two rows.
TEST(ReportedRowsUp, TheWayTheReportFits) {
  constexpr CursorLine kUnknown = CursorLine::kUnknown, kRewrapped = CursorLine::kRewrapped,
                       kKept = CursorLine::kKept;
  struct {
    const char* name;
    size_t length, cursor;  // a line of that many columns, the cursor before that one
    int old_cols, cols;
    int screen_row;  // of the line's first row before, -1 if not known
    Position reported;
    CursorLine known;
    int up;
    CursorLine known_after;
  } cases[] = {
      // 118 columns at 80: the cursor at the end on row 1, column 38; at
      // 50, rewrapped, on row 2, column 18.
      {"rewrapped", 118, 118, 80, 50, -1, {12, 18}, kUnknown, 2, kRewrapped},
      {"kept", 118, 118, 80, 50, -1, {11, 38}, kUnknown, 1, kKept},
      {"kept, against what was known", 118, 118, 80, 50, -1, {11, 38}, kRewrapped, 1, kKept},
      {"neither", 118, 118, 80, 50, -1, {12, 5}, kUnknown, 1, kUnknown},
      {"neither, rewrapped before", 118, 118, 80, 50, -1, {12, 5}, kRewrapped, 1, kRewrapped},
      {"not above the screen", 118, 118, 80, 50, -1, {1, 18}, kUnknown, 1, kRewrapped},
      // At 50 on row 2, column 18; at 100, rewrapped, on row 1, column 18.
      {"either, nothing known", 118, 118, 50, 100, -1, {11, 18}, kUnknown, 1, kUnknown},
      {"either, kept before", 118, 118, 50, 100, -1, {12, 18}, kKept, 2, kKept},
      {"either, rewrapped before", 118, 118, 50, 100, -1, {11, 18}, kRewrapped, 1, kRewrapped},
      {"either, in place if kept", 118, 118, 50, 100, 10, {12, 18}, kUnknown, 2, kUnknown},
      {"either, in place if rewrapped", 118, 118, 50, 100, 10, {11, 18}, kUnknown, 1, kUnknown},
      {"either, the line moved", 118, 118, 50, 100, 3, {11, 18}, kUnknown, 1, kUnknown},
      // 150 columns at 80: row 1, column 70; rewrapped to 50, the end of a
      // full row, waiting to wrap on its last column; kept, cut to it.
      {"the last column either way", 150, 150, 80, 50, -1, {12, 49}, kUnknown, 1, kUnknown},
      {"last column, rewrapped before", 150, 150, 80, 50, -1, {12, 49}, kRewrapped, 2, kRewrapped},
      // A full last row at 80: the cursor was fed to the row after it. The
      // line above it is rewrapped, or not, in either kind of terminal.
      {"fed on, nothing known", 80, 80, 80, 50, -1, {12, 0}, kUnknown, 1, kUnknown},
      {"fed on, kept before", 80, 80, 80, 50, -1, {12, 0}, kKept, 1, kKept},
      {"fed on, rewrapped before", 80, 80, 80, 50, -1, {12, 0}, kRewrapped, 2, kRewrapped},
      // Inside the line, on its first row: the same either way.
      {"on the first row", 118, 10, 80, 50, -1, {10, 10}, kUnknown, 0, kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line(c.length, 'a');
    ScreenState state;
    state.cols = c.old_cols;
    std::string out;
    Redraw(line, c.cursor, 0, &state, &out);
    state.screen_row = c.screen_row;
    CursorLine known = c.known;
    EXPECT_EQ(ReportedRowsUp(line, state, c.cols, c.reported, &known), c.up);
    EXPECT_EQ(known, c.known_after);
  }
}

// The cursor on the last line of an answer of several lines is in the same
// column whichever way the terminal went: the lines above it rewrapped with
// it (tmux), without it (xterm.js), or none (libvterm). What earlier
// resizes told and where the line started decide, else the lowest row.
TEST(ReportedRowsUp, TheLinesAboveTheCursorsLine) {
  constexpr CursorLine kUnknown = CursorLine::kUnknown, kRewrapped = CursorLine::kRewrapped,
                       kKept = CursorLine::kKept;
  // At 40: "> " and 38 a, 32 a, then 10 b: the cursor on row 2, column 10.
  // At 30 the first line takes three rows: the cursor on row 3 if it was
  // rewrapped, row 2 if not.
  const std::string line = "> " + std::string(70, 'a') + "\n" + std::string(10, 'b');
  struct {
    const char* name;
    int screen_row;
    Position reported;
    CursorLine known;
    int up;
  } cases[] = {
      {"nothing known", -1, {8, 10}, kUnknown, 2},
      {"rewrapped before", -1, {8, 10}, kRewrapped, 3},
      {"kept before, in place if the lines above were rewrapped", 5, {8, 10}, kKept, 3},
      {"kept before, in place if none was", 5, {7, 10}, kKept, 2},
      {"kept before, the line moved", 1, {8, 10}, kKept, 2},
      {"in place if all were rewrapped", 5, {8, 10}, kUnknown, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenState state;
    state.cols = 40;
    std::string out;
    Redraw(line, line.size(), 0, &state, &out);
    ASSERT_EQ(state.cursor_row, 2);
    state.screen_row = c.screen_row;
    CursorLine known = c.known;
    EXPECT_EQ(ReportedRowsUp(line, state, 30, c.reported, &known), c.up);
    EXPECT_EQ(known, c.known);
  }
}

// The ways terminals take a resize, and whether the editor is told where the
// cursor is after it.
struct Terminal {
  const char* name;
  VtModel::Reflow reflow;
  bool reports;
};
constexpr Terminal kTerminals[] = {
    {"rewraps all lines, not asked", VtModel::Reflow::kAll, false},
    {"rewraps all lines", VtModel::Reflow::kAll, true},
    {"rewraps all but the cursor's line", VtModel::Reflow::kAllButCursorLine, true},
    {"rewraps none", VtModel::Reflow::kNone, true},
};

// Resizes that a terminal rewrapping its lines (as tmux does) answers by
// moving the cursor with its character, and one that does not by leaving it
// on its row: the line is drawn again where it now is, and no earlier row
// is touched. Each case types its text and presses its keys at the first
// size, then goes through the others, typing a character after each.
TEST(Redraw, AResizeRedrawsTheLineWhereTheTerminalNowHasIt) {
  const std::string scope = "说明本次提交的影响范围(必填): ";  // 30 columns
  std::string cjk;
  for (int i = 0; i < 20; ++i) cjk += "中文abc，";
  struct Size {
    int cols, rows;
  };
  struct {
    const char* name;
    std::string prompt, text;
    std::vector<std::string> keys;
    std::vector<Size> sizes;
  } cases[] = {
      {"the end of the line fills its last row at the new width",
       scope,
       std::string(90, 'a'),
       {},
       {{100, 24}, {60, 24}, {40, 24}, {120, 24}}},
      {"wide characters, the last row full at the new width", "> ", cjk, {}, {{80, 24}, {70, 24}}},
      {"the same at the scope question", scope, cjk, {}, {{80, 24}, {70, 24}, {75, 24}, {80, 24}}},
      {"the line filled its last row before: the cursor was fed to the next",
       scope,
       std::string(70, 'b'),
       {},
       {{60, 24}, {100, 24}, {50, 24}, {60, 24}}},
      {"the cursor inside the line",
       scope,
       std::string(90, 'a'),
       Join({{kHome}, Repeat(kRight, 29)}),
       {{100, 24}, {60, 24}, {37, 24}, {100, 24}}},
      {"the cursor on a wide character that wrapped",
       "abcde",
       "中文字符",
       {kHome, kRight, kRight},
       {{8, 24}, {7, 24}, {9, 24}, {6, 24}}},
      {"an empty answer", scope, "", {}, {{60, 24}, {30, 24}, {20, 24}, {31, 24}}},
      {"an answer of several lines, the cursor on the first",
       "> ",
       std::string(70, 'a') + "\n" + std::string(50, 'b') + "\n" + "c",
       {kHome, kRight},
       {{40, 24}, {30, 24}, {50, 24}, {24, 24}}},
      {"an answer of several lines, the cursor on the last",
       "> ",
       std::string(70, 'a') + "\n" + std::string(50, 'b') + "\n" + "c",
       {},
       {{40, 24}, {30, 24}, {50, 24}, {24, 24}}},
      {"a line taller than the screen",
       "> ",
       std::string(500, 'x') + cjk,
       {},
       {{80, 10}, {50, 10}, {80, 10}, {80, 6}, {80, 12}, {33, 12}}},
      {"a line taller than the screen, edited at its start",
       "> ",
       std::string(500, 'x') + cjk,
       {kHome, kRight},
       {{80, 10}, {50, 10}, {80, 6}, {61, 12}}},
      {"the screen lower and higher",
       scope,
       std::string(200, 'c'),
       {kLeft},
       {{40, 12}, {40, 4}, {40, 12}, {41, 3}}},
  };
  // Where the first resize cannot tell: the cursor on the last line of an
  // answer of several lines is in the same column either way.
  auto cannot_tell = [&](const Terminal& terminal, const char* name) {
    return terminal.reports && terminal.reflow != VtModel::Reflow::kNone &&
           std::string_view(name) == "an answer of several lines, the cursor on the last";
  };
  for (const Terminal& terminal : kTerminals) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(terminal.name) + ": " + c.name);
      EditorOnScreen editor(c.prompt, c.sizes[0].cols, c.sizes[0].rows);
      if (terminal.reports) editor.ReportsAfterResizes(terminal.reflow);
      editor.Press(Key{KeyKind::kText, c.text});
      for (const std::string& key : c.keys) editor.Type(key);
      ASSERT_TRUE(editor.Shows());
      bool leftovers = cannot_tell(terminal, c.name);
      for (size_t i = 1; i < c.sizes.size(); ++i) {
        const Size& size = c.sizes[i];
        editor.Resize(size.cols, size.rows);
        ASSERT_TRUE(editor.Shows(leftovers)) << "at " << size.cols << "x" << size.rows;
        editor.Type("z");
        ASSERT_TRUE(editor.Shows(leftovers)) << "typing at " << size.cols << "x" << size.rows;
      }
      if (leftovers) {
        EXPECT_FALSE(editor.Shows()) << "the first resize could tell after all";
      }
    }
  }
}

// A line taller than the screen is drawn as a window onto the rows around
// the cursor: whatever key is pressed costs a screenful of output at most,
// and the cursor is where its character is.
TEST(Redraw, AKeyInALineTallerThanTheScreenCostsAScreenfulAtMost) {
  const int cols = 80, rows = 24;
  // 10,000 characters, pasted in pieces as a terminal sends them.
  const std::string words = "提交信息 parser，";
  std::string piece;
  EditorOnScreen editor("对本次提交进行完整描述(选填): ", cols, rows);
  for (size_t characters = 0, at = 0; characters < 10000; ++characters) {
    size_t end = NextCharacter(words, at);
    piece.append(words, at, end - at);
    at = end == words.size() ? 0 : end;
    if (piece.size() >= 4000 || characters + 1 == 10000) {
      editor.Press(Key{KeyKind::kText, piece});
      piece.clear();
    }
  }
  ASSERT_TRUE(editor.Shows());
  const std::vector<std::string> keys = Join({
      {kHome, "x", kRight, kRight, "中", kBackspace, kDelete, "\x0b", "\x19", kEnd, "y", kHome},
      Repeat(kRight, 90),
      {"\033f", "\033f", "\033b", kBackspace, "\x17", "\x19", kEnd},
      Repeat(kLeft, 90),
      {"\x15", "\x19", kHome, "\x0c", kEnd, "\x0c"},
  });
  size_t most = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    editor.Type(keys[i]);
    ASSERT_TRUE(editor.Shows()) << "after key " << i << " " << testing::PrintToString(keys[i]);
    most = std::max(most, editor.last_output().size());
  }
  // A screenful: each row at most three bytes a column, and a few moves.
  EXPECT_LE(most, static_cast<size_t>(rows * cols * 3 / 2 + 64));
  EXPECT_LE(most, 8192u);
}

// Random keys, texts and resizes: however the line and the screen change,
// the screen shows the line (or a window onto it) and the earlier output is
// never written over or erased.
TEST(Redraw, RandomEditsAndResizesNeverTouchEarlierOutput) {
  const std::string pieces[] = {"a",   "中文",       "e\u0301",
                                "\t",  "，",         "\U0001F600",
                                "xyz", "abcdefghij", "中文中文中文中文中文中文中文中文"};
  for (const Terminal& terminal : kTerminals) {
    SCOPED_TRACE(terminal.name);
    // Where a report leaves it open, the line may be drawn again below
    // rows of its own.
    bool leftovers = terminal.reports;
    std::mt19937 random(15);
    for (int session = 0; session < 80; ++session) {
      auto size = [&] {
        return std::pair<int, int>{2 + static_cast<int>(random() % 40),
                                   2 + static_cast<int>(random() % 10)};
      };
      auto [cols, rows] = size();
      EditorOnScreen editor(session % 2 ? "类型: " : "> ", cols, rows);
      if (terminal.reports) editor.ReportsAfterResizes(terminal.reflow);
      for (int step = 0; step < 60; ++step) {
        if (random() % 8 == 0) {
          auto [new_cols, new_rows] = size();
          editor.Resize(new_cols, new_rows);
          ASSERT_TRUE(editor.Shows(leftovers)) << "session " << session << " step " << step
                                               << " resize to " << new_cols << "x" << new_rows;
          continue;
        }
        Key key;
        key.kind = static_cast<KeyKind>(random() % (static_cast<int>(KeyKind::kTab) + 1));
        if (editor.buffer().text.size() > 300 && random() % 4 == 0)
          key.kind = KeyKind::kKillToStart;
        if (key.kind == KeyKind::kText || random() % 3 == 0) {
          key.kind = KeyKind::kText;
          key.text = pieces[random() % std::size(pieces)];
        }
        editor.Press(key);
        ASSERT_TRUE(editor.Shows(leftovers))
            << "session " << session << " step " << step << " key " << static_cast<int>(key.kind)
            << " " << testing::PrintToString(key.text);
      }
    }
  }
}

// 64,000 characters of Chinese mixed with ASCII, as a paste brings them.
std::string LongText() {
  const std::string words[] = {"提交信息", "parser", "，", "处理空输入", " ", "fix #7", "。"};
  std::string text;
  size_t characters = 0;
  for (size_t i = 0; characters < 64000; ++i) {
    const std::string& word = words[i % std::size(words)];
    for (size_t at = 0; at < word.size() && characters < 64000; at = NextCharacter(word, at)) {
      text.append(word, at, NextCharacter(word, at) - at);
      ++characters;
    }
  }
  return text;
}

TEST(Redraw, APasteOfALongLineCostsLittleMoreThanItsText) {
  const std::string prompt = "对本次提交进行完整描述(选填): ";
  const std::string text = LongText();
  const int cols = 80, rows = 1600;
  VtModel vt(rows, cols);
  ScreenState state;
  state.cols = cols;
  state.rows = rows;
  LineBuffer buffer;
  KeyDecoder decoder;
  std::string out;
  Redraw(prompt, prompt.size(), 0, &state, &out);
  size_t written = out.size(), chunks = 0;
  vt.Write(out);
  for (size_t at = 0; at < text.size(); at += 4096, ++chunks) {
    std::vector<Key> keys;
    decoder.Feed(std::string_view(text).substr(at, 4096), &keys);
    for (const Key& key : keys) {
      size_t same = ApplyKey(&buffer, key);
      out.clear();
      Redraw(prompt + buffer.text, prompt.size() + buffer.cursor, prompt.size() + same, &state,
             &out);
      written += out.size();
      vt.Write(out);
    }
  }
  ASSERT_EQ(buffer.text, text);
  ASSERT_FALSE(decoder.pending());
  // Each piece costs a row more than its text at most.
  EXPECT_LE(written, prompt.size() + text.size() + chunks * (3 * cols + 16));

  // What the pieces drew is what drawing the whole line at once draws.
  VtModel whole(rows, cols);
  out.clear();
  ScreenState fresh;
  fresh.cols = cols;
  fresh.rows = rows;
  Redraw(prompt + text, prompt.size() + text.size(), 0, &fresh, &out);
  whole.Write(out);
  ASSERT_EQ(vt.scrolled(), 0);
  for (int row = 0; row < rows; ++row) ASSERT_EQ(vt.RowText(row), whole.RowText(row)) << row;
  EXPECT_EQ(vt.cursor_row(), whole.cursor_row());
  EXPECT_EQ(vt.cursor_col(), whole.cursor_col());
  EXPECT_TRUE(vt.faults().empty());
  Position end = PositionOf(prompt + text, prompt.size() + text.size(), cols);
  EXPECT_EQ(vt.cursor_row(), end.row);
  EXPECT_EQ(vt.cursor_col(), end.col);

  // A key typed at the end of the long line writes about a row.
  out.clear();
  size_t same = ApplyKey(&buffer, Key{KeyKind::kText, "字"});
  Redraw(prompt + buffer.text, prompt.size() + buffer.cursor, prompt.size() + same, &state, &out);
  EXPECT_LE(out.size(), 3 * static_cast<size_t>(cols) + 16);
}

}  // namespace
