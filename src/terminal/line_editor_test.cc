#include "terminal/line_editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/output.h"
#include "base/signals.h"
#include "base/write_all.h"
#include "terminal/screen.h"
#include "terminal/uncertain_clusters_test_util.h"
#include "terminal/vt_model_test_util.h"

namespace {

constexpr int kRows = 10;
constexpr int kCols = 40;

// The candidates the tests offer, and how often they were asked for.
int loads = 0;
std::vector<std::string> Scopes() {
  ++loads;
  return {"parser", "parse-tree", "ui"};
}

// Work for the editor to start once the prompt is drawn: one plain function.
struct Work final : AfterPrompt {
  explicit Work(void (*run)()) : run(run) {}
  void Start() override { run(); }
  void (*run)();
};

// The editor on a pseudo-terminal, in this process: the keys are typed
// into the terminal before the editor runs, and what it drew is read back
// into a model of the screen afterwards.
class EditorTest : public ::testing::Test {
 public:  // to the work a test hands the editor, too
  void SetUp() override {
    TearDown();
    loads = 0;
    state_ = EditorState();
    once_drawn_ = nullptr;
    line_.clear();
    written_.clear();
    screen_ = VtModel(kRows, kCols);
    struct winsize size = {};
    size.ws_row = kRows;
    size.ws_col = kCols;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ASSERT_EQ(fcntl(master_, F_SETFL, O_NONBLOCK), 0);
    // The keys are typed before the editor takes the terminal, so the
    // terminal must not cook them meanwhile: no line editing, no echo.
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    before_.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    before_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    master_ = slave_ = -1;
  }

  EditOutcome Edit(std::string_view keys, const Suggestions* suggestions,
                   PastedLineBreaks breaks = PastedLineBreaks::kSpace,
                   const AnswerStart& start = {}) {
    EXPECT_TRUE(WriteAll(master_, keys));
    Output out{slave_};
    EditOutcome outcome =
        EditLine(slave_, out, Options(suggestions, breaks, start), &state_, &line_);
    ReadScreen();
    struct termios after;
    EXPECT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_iflag, before_.c_iflag) << "the modes were not put back";
    EXPECT_EQ(after.c_lflag, before_.c_lflag) << "the modes were not put back";
    EXPECT_EQ(memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc), 0);
    return outcome;
  }

  // The tests' prompt, with the work the test hands the editor, if any.
  EditOptions Options(const Suggestions* suggestions = nullptr,
                      PastedLineBreaks breaks = PastedLineBreaks::kSpace,
                      const AnswerStart& start = {}) {
    return {"> ", suggestions, breaks, start, &once_drawn_};
  }

  // Takes what the editor wrote so far into the screen and |written_|.
  void ReadScreen() {
    char chunk[4096];
    ssize_t n;
    while ((n = read(master_, chunk, sizeof chunk)) > 0) {
      screen_.Write(std::string_view(chunk, static_cast<size_t>(n)));
      written_.append(chunk, static_cast<size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  struct termios before_;
  EditorState state_;
  AfterPrompt* once_drawn_ = nullptr;  // started once the prompt is drawn
  std::string line_;
  VtModel screen_{kRows, kCols};
  std::string written_;  // all the editor wrote
};

TEST_F(EditorTest, AFilledLineARecalledAnswerAndAltEnter) {
  const Suggestions scopes = {Scopes, true};
  constexpr PastedLineBreaks kSpace = PastedLineBreaks::kSpace;
  constexpr PastedLineBreaks kLineFeed = PastedLineBreaks::kLineFeed;
  struct {
    const char* keys;
    std::string_view text, recalled;
    std::string answer;
    PastedLineBreaks breaks;
    int loads;
  } cases[] = {
      // A filled line: Enter keeps it, typing goes on at its end, Ctrl-U
      // clears it.
      {"\r", "fix", "", "fix", kSpace, 0},
      {"es\r", "fix", "", "fixes", kSpace, 0},
      {"\x15\r", "fix", "", "", kSpace, 0},
      // The recalled answer comes first, with no candidates asked for; then
      // the history, without the recalled one again; then back.
      {"\x1b[A\r", "typed", "kept", "kept", kSpace, 0},
      {"\x1b[A\x1b[A\r", "", "kept", "parser", kSpace, 1},
      {"\x1b[A\x1b[A\r", "", "parser", "parse-tree", kSpace, 1},
      {"\x1b[A\x1b[B\r", "typed", "kept", "typed", kSpace, 0},
      // Alt-Enter, Shift-Enter in the kitty protocol's and modifyOtherKeys'
      // forms, an 8-bit Alt-Enter (U+008D): a line break where the answer
      // keeps them, else nothing.
      {"a\x1b\rb\r", "", "", "a\nb", kLineFeed, 0},
      {"a\x1b\rb\r", "", "", "ab", kSpace, 0},
      {"a\x1b[13;2ub\r", "", "", "a\nb", kLineFeed, 0},
      {"a\x1b[13;2ub\r", "", "", "ab", kSpace, 0},
      {"a\x1b[27;2;13~b\r", "", "", "a\nb", kLineFeed, 0},
      {"a\xc2\x8d"
       "b\r",
       "", "", "a\nb", kLineFeed, 0},
      {"a\xc2\x8d"
       "b\r",
       "", "", "ab", kSpace, 0},
      // Ctrl-J: a line break there too, but Enter where answers are one line;
      // the LF of a CR LF is nothing.
      {"a\nb\r", "", "", "a\nb", kLineFeed, 0},
      {"a\nb\r", "", "", "a", kSpace, 0},
      {"a\r\n", "", "", "a", kLineFeed, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    AnswerStart start;
    start.text = c.text;
    if (!c.recalled.empty()) start.recalled = {c.recalled};
    EXPECT_EQ(Edit(c.keys, &scopes, c.breaks, start).result, EditResult::kAnswer) << c.keys;
    EXPECT_EQ(line_, c.answer) << c.keys;
    EXPECT_EQ(loads, c.loads) << c.keys;
    size_t nl = c.answer.find('\n');
    std::string first_row = screen_.RowText(0);
    if (c.answer.empty()) {
      EXPECT_EQ(first_row, ">") << c.keys;  // a row's text ends at its last mark
    } else {
      ASSERT_EQ(first_row.substr(0, 2), "> ") << c.keys;
      EXPECT_EQ(first_row.substr(2), c.answer.substr(0, nl)) << c.keys;
    }
    if (nl != std::string::npos) {
      EXPECT_EQ(screen_.RowText(1), c.answer.substr(nl + 1)) << c.keys;
    }
  }
}

TEST_F(EditorTest, UpAndDownStepThroughTheCandidatesAndBackToWhatWasTyped) {
  const Suggestions scopes = {Scopes, true};
  struct {
    const char* keys;
    std::string answer;
  } cases[] = {
      {"x\x1b[A\r", "parser"},
      {"x\x1b[A\x1b[A\r", "parse-tree"},
      {"x\x1b[A\x1b[A\x1b[A\x1b[A\r", "ui"},  // no further than the oldest
      {"x\x1b[A\x1b[A\x1b[B\r", "parser"},
      {"x\x1b[A\x1b[B\r", "x"},       // past the newest: what was typed
      {"x\x10\x10\x0e\r", "parser"},  // Ctrl-P, Ctrl-N
      {"x\x1b[A!\r", "parser!"},      // a candidate is edited like typed text
  };
  for (const auto& c : cases) {
    SetUp();  // a terminal of its own for each
    EXPECT_EQ(Edit(c.keys, &scopes).result, EditResult::kAnswer) << c.keys;
    EXPECT_EQ(line_, c.answer) << c.keys;
    EXPECT_EQ(screen_.RowText(0), "> " + c.answer) << c.keys;
    EXPECT_EQ(loads, 1) << "asked for the candidates once: " << c.keys;
  }
}

TEST_F(EditorTest, CandidatesAreNotAskedForUntilWanted) {
  const Suggestions scopes = {Scopes, true};
  EXPECT_EQ(Edit("parser\x1b[D\x7f\r", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "parsr");
  EXPECT_EQ(loads, 0);
}

TEST_F(EditorTest, UpAndDownDoNothingWithoutAHistory) {
  const Suggestions types = {Scopes, false};
  EXPECT_EQ(Edit("u\x1b[A\x1b[B\r", &types).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "u");
  EXPECT_EQ(loads, 0);
}

TEST_F(EditorTest, TabCompletesTheCommonPrefixThenListsTheMatches) {
  const Suggestions scopes = {Scopes, true};
  EXPECT_EQ(Edit("pa\t\t\r", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "parse");
  // The first Tab completed; the second listed the matches below the line,
  // and the line was drawn again under the list.
  EXPECT_EQ(screen_.RowText(0), "> parse");
  EXPECT_EQ(screen_.RowText(1), "parser  parse-tree");
  EXPECT_EQ(screen_.RowText(2), "> parse");
  EXPECT_EQ(screen_.cursor_row(), 2);
}

TEST_F(EditorTest, TabCompletesAWholeCandidateAndIsTextWhereNothingCompletes) {
  const Suggestions scopes = {Scopes, true};
  EXPECT_EQ(Edit("u\t\r", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "ui");
  SetUp();
  EXPECT_EQ(Edit("a\tb\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "a\tb");
}

TEST_F(EditorTest, KeysTypedAheadWaitForTheNextAnswer) {
  EXPECT_EQ(Edit("first\rsecond\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "first");
  Output out{slave_};
  EXPECT_EQ(EditLine(slave_, out, Options(), &state_, &line_).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "second");
}

// The editor in a child process on the pseudo-terminal, the model of the
// screen in this one answering what the editor asks as a terminal would:
// keys are typed as the test goes, and the screen can be waited on.
class LiveTerminal {
 public:
  // Runs |answers| answers, one after the other, in the child (in a process
  // group of its own, so that a signal the editor sends its group stays
  // there), each as |breaks| and |start| say.
  LiveTerminal(EditorTest* test, VtModel* screen, int answers,
               PastedLineBreaks breaks = PastedLineBreaks::kSpace, const AnswerStart& start = {})
      : test_(test), screen_(screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      (void)setpgid(0, 0);
      for (int i = 0; i < answers; ++i) {
        Output out{test->slave_};
        EditOutcome outcome = EditLine(test->slave_, out, test->Options(nullptr, breaks, start),
                                       &test->state_, &test->line_);
        if (outcome.result == EditResult::kInterrupted) _exit(100 + outcome.signal);
        if (outcome.result != EditResult::kAnswer) _exit(2);
        if (!WriteAll(fds[1], test->line_ + '\n')) _exit(3);
      }
      _exit(0);
    }
    close(fds[1]);
    lines_ = fds[0];
  }
  ~LiveTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (lines_ >= 0) close(lines_);
  }

  void Type(std::string_view keys) { EXPECT_TRUE(WriteAll(test_->master_, keys)); }

  // The terminal is made |cols| by |rows|, and the editor told so.
  void Resize(int cols, int rows) {
    Pump(0);
    screen_->Resize(cols, rows);
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    EXPECT_EQ(ioctl(test_->master_, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(kill(pid_, SIGWINCH), 0);
  }

  // From now on the terminal answers nothing it is asked.
  void StopAnswering() { answering_ = false; }

  // Lets the terminal take what the editor writes, and answer it, until
  // |done| holds (true) or 30 s have passed (false).
  template <typename Done>
  bool WaitFor(Done done) {
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      Pump(20);
      if (done()) return true;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec - start.tv_sec > 30) return false;
    }
  }

  // Waits for the child to end, with |exit_status|; the answers it gave,
  // one a line.
  std::string Finish(int exit_status = 0) {
    int status = -1;
    bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    ended_ = ended;
    EXPECT_TRUE(ended) << "the editor did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_status) << status;
    Pump(0);
    std::string lines;
    char chunk[4096];
    for (ssize_t n; (n = read(lines_, chunk, sizeof chunk)) > 0;)
      lines.append(chunk, static_cast<size_t>(n));
    return lines;
  }

 private:
  void Pump(int wait_ms) {
    struct pollfd ready = {test_->master_, POLLIN, 0};
    if (poll(&ready, 1, wait_ms) <= 0) return;
    char chunk[4096];
    for (ssize_t n; (n = read(test_->master_, chunk, sizeof chunk)) > 0;) {
      screen_->Write(std::string_view(chunk, static_cast<size_t>(n)));
      std::string replies = screen_->TakeReplies();
      if (!replies.empty() && answering_) {
        EXPECT_TRUE(WriteAll(test_->master_, replies));
      }
    }
  }

  EditorTest* test_;
  VtModel* screen_;
  pid_t pid_ = -1;
  int lines_ = -1;
  bool ended_ = false;
  bool answering_ = true;
};

TEST_F(EditorTest, TheCursorGoesWhereTheTerminalDrewTheClusters) {
  // Terminals as they draw these: with a cell for each emoji of a sequence
  // (tmux, VTE, xterm.js), or each cluster in one cell two wide.
  struct {
    const char* terminal;
    int thumb, heart, family, quote;
  } terminals[] = {
      {"a cell for each emoji", 4, 1, 6, 1},
      {"one cell for each cluster", 2, 2, 2, 1},
      {"ambiguous characters wide", 4, 1, 2, 2},
  };
  for (const auto& t : terminals) {
    for (const std::string& cluster :
         {kThumb, kHeart, kFamily, kFlag, kJamo, kAcute, std::string("“")}) {
      SetUp();
      VtModel screen(kRows, kCols);
      screen.DrawsAs(kThumb, t.thumb);
      screen.DrawsAs(kHeart, t.heart);
      screen.DrawsAs(kFamily, t.family);
      screen.DrawsAs("“", t.quote);
      LiveTerminal terminal(this, &screen, 1);
      // Typed, then the cursor back before the cluster, after it, and an
      // edit there.
      std::string text = "a" + cluster + "b中";
      terminal.Type(text);
      int width = screen.WidthOf(cluster);
      auto shows = [&](const std::string& row, int col) {
        return [&screen, row, col] {
          return screen.RowText(0) == row && screen.cursor_row() == 0 && screen.cursor_col() == col;
        };
      };
      EXPECT_TRUE(terminal.WaitFor(shows("> " + text, 2 + 1 + width + 1 + 2)))
          << t.terminal << " " << cluster << ": " << screen.RowText(0) << " at "
          << screen.cursor_col();
      terminal.Type("\x1b[D\x1b[D");
      EXPECT_TRUE(terminal.WaitFor(shows("> " + text, 2 + 1 + width)))
          << t.terminal << " " << cluster << ": at " << screen.cursor_col();
      terminal.Type("\x1b[D");
      EXPECT_TRUE(terminal.WaitFor(shows("> " + text, 3)))
          << t.terminal << " " << cluster << ": at " << screen.cursor_col();
      terminal.Type("\x1b[CX");
      std::string edited = "a" + cluster + "Xb中";
      EXPECT_TRUE(terminal.WaitFor(shows("> " + edited, 2 + 1 + width + 1)))
          << t.terminal << " " << cluster << ": " << screen.RowText(0) << " at "
          << screen.cursor_col();
      terminal.Type("\r");
      EXPECT_EQ(terminal.Finish(), edited + "\n") << t.terminal << " " << cluster;
      EXPECT_EQ(screen.faults(), std::vector<std::string>{}) << t.terminal << " " << cluster;
      // Asked once, and not about the plain characters.
      EXPECT_EQ(screen.cursor_requests(), 1) << t.terminal << " " << cluster;
    }
  }
}

TEST_F(EditorTest, AsksOnceForEachClusterAndKeepsWhatWasTypedMeanwhile) {
  VtModel screen(kRows, kCols);
  screen.DrawsAs(kHeart, 1);
  LiveTerminal terminal(this, &screen, 2);
  // Nothing is asked for the prompt, nor for plain Chinese.
  terminal.Type("中文");
  EXPECT_TRUE(terminal.WaitFor([&] { return screen.RowText(0) == "> 中文"; }));
  EXPECT_EQ(screen.cursor_requests(), 0);
  // The heart is asked about whole: a terminal that draws ambiguous
  // characters wide and U+FE0F on nothing is not taken for one that draws
  // them narrow.
  terminal.Type(kHeart);
  EXPECT_TRUE(terminal.WaitFor([&] { return screen.cursor_requests() == 1; }));
  // Keys typed while the terminal is asked stay, in order.
  terminal.Type("\x1b[D“x\r");
  EXPECT_TRUE(terminal.WaitFor([&] { return screen.cursor_requests() == 2; }));
  // The next answer: nothing asked again, “ was measured already.
  terminal.Type(kHeart + "“\r");
  EXPECT_EQ(terminal.Finish(), "中文“x" + kHeart + "\n" + kHeart + "“\n");
  EXPECT_EQ(screen.cursor_requests(), 2);
  EXPECT_EQ(screen.faults(), std::vector<std::string>{});
}

TEST_F(EditorTest, ATerminalThatKeepsClustersWholeIsAskedToAndMeasuredSo) {
  VtModel screen(kRows, kCols);
  screen.KnowsClusterMode(2);
  LiveTerminal terminal(this, &screen, 1);
  terminal.Type("a" + kThumb + "b");
  EXPECT_TRUE(terminal.WaitFor([&] { return screen.cluster_mode(); }));
  terminal.Type("\r");
  EXPECT_EQ(terminal.Finish(), "a" + kThumb + "b\n");
  // Measured once before the mode was on and once after; off again when
  // the editor is done.
  EXPECT_EQ(screen.cursor_requests(), 2);
  EXPECT_FALSE(screen.cluster_mode());
  EXPECT_EQ(screen.faults(), std::vector<std::string>{});
}

TEST_F(EditorTest, ATerminalThatDoesNotAnswerGetsTheComputedWidths) {
  // No answer: the cursor report the editor asks for is not written back.
  EXPECT_EQ(Edit(kThumb + "x\x1b[D" + kThumb + "\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, kThumb + kThumb + "x");
  // Asked once, for that kind too: not again for another skin tone.
  EXPECT_EQ(Edit("\U0001F44B\U0001F3FB\r", nullptr).result, EditResult::kAnswer);
  size_t asked = 0;
  for (size_t at = written_.find("\x1b[6n"); at != std::string::npos;
       at = written_.find("\x1b[6n", at + 1))
    ++asked;
  EXPECT_EQ(asked, 1u);
}

std::string Dump(const VtModel& screen) {
  std::string dump;
  for (int row = 0; row < screen.rows(); ++row) {
    dump += '|';
    dump += screen.RowText(row);
    dump += '\n';
  }
  return dump;
}

// Whether the line fills the screen from |first_row| on as PositionOf lays
// it out |cols| wide, and the cursor is after it.
bool ShowsLine(const VtModel& screen, const std::string& line, int first_row, int cols) {
  std::string shown;
  for (int row = first_row; row < screen.rows(); ++row) shown += screen.RowText(row);
  Position end = PositionOf(line, line.size(), cols);
  return shown == line && screen.cursor_row() == first_row + end.row &&
         screen.cursor_col() == end.col;
}

TEST_F(EditorTest, AfterAResizeTheCursorTellsWhereTheLineStarts) {
  // 62 columns: two rows at 40, the cursor on the second at column 22;
  // three at 30, the cursor on the third at column 2 if the terminal
  // rewraps the line, on the second at 22 if it does not.
  const std::string text = "修复界面在窄窗口中的换行问题修复界面在窄窗口中的换行问题修复";
  struct {
    const char* name;
    VtModel::Reflow reflow;
  } terminals[] = {
      {"rewraps all", VtModel::Reflow::kAll},
      {"all but the cursor's line", VtModel::Reflow::kAllButCursorLine},
      {"none", VtModel::Reflow::kNone},
  };
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.name);
    SetUp();
    VtModel screen(kRows, kCols);
    screen.ReflowsOnResize(t.reflow);
    screen.Write("$\n\r");
    screen.MarkEarlierOutput();
    LiveTerminal terminal(this, &screen, 1);
    terminal.Type(text);
    // Asked where the line is once it took a second row.
    EXPECT_TRUE(terminal.WaitFor(
        [&] { return ShowsLine(screen, "> " + text, 1, kCols) && screen.cursor_requests() == 1; }));
    // Typed while the terminal is asked: kept, in order.
    terminal.Resize(30, kRows);
    terminal.Type("x");
    EXPECT_TRUE(terminal.WaitFor([&] {
      return ShowsLine(screen, "> " + text + "x", 1 - screen.scrolled(), 30);
    })) << Dump(screen);
    EXPECT_EQ(screen.cursor_requests(), 2);
    // Lower: nothing to ask about how the terminal took it, but where the
    // line now is, once.
    terminal.Resize(30, kRows - 2);
    EXPECT_TRUE(terminal.WaitFor([&] { return screen.cursor_requests() == 3; }));
    terminal.Type("y\r");
    EXPECT_EQ(terminal.Finish(), text + "xy\n");
    EXPECT_EQ(screen.cursor_requests(), 3);
    EXPECT_EQ(screen.faults(), std::vector<std::string>{});
  }
}

// Halving the width of a line of two rows (tmux split-window -h, a tiling
// window manager) leaves the cursor in the same column whether the terminal
// rewrapped the line or kept its rows; in tmux, and at the screen's last row
// in any terminal that rewraps, on the same row too. Where the line started
// (asked once it took a second row) and the kind of terminal tell, and no
// stale copy of its first row stays above it, however often the width
// changes.
TEST_F(EditorTest, HalvingTheWidthLeavesNoStaleRow) {
  // 50 columns: two rows at 40, three at 20; the cursor in column 10 either
  // way.
  const std::string text(48, 'a');
  struct {
    const char* name;
    VtModel::Reflow reflow;
    int kind, version;
  } terminals[] = {
      {"tmux", VtModel::Reflow::kAll, 84, 0},
      {"alacritty", VtModel::Reflow::kAll, 0, 1700},
      {"VTE", VtModel::Reflow::kAll, 65, 7002},
      {"kitty", VtModel::Reflow::kAllKeepingTop, 1, 4000},
      // Unknown by its kind: where the line is must tell.
      {"rewraps, keeping the top", VtModel::Reflow::kAllKeepingTop, 0, 0},
      {"xterm.js", VtModel::Reflow::kAllButCursorLine, 0, 276},
      {"rewraps nothing", VtModel::Reflow::kNone, 41, 379},
  };
  struct {
    const char* name;
    int first_row;  // of the prompt, below earlier output
    std::vector<int> widths;
  } cases[] = {
      {"halved", 3, {20}},
      {"halved and back, again and again", 3, {20, 40, 20, 40, 20}},
      {"at the top of the screen", 1, {20, 40, 20}},
      {"at the bottom of the screen", kRows - 2, {20, 40, 20}},
  };
  for (const auto& t : terminals) {
    for (const auto& c : cases) {
      // There a terminal that rewraps and one that does not look the
      // same: only what it says it is can tell.
      if (t.kind == 0 && t.version == 0 && c.first_row == kRows - 2) continue;
      SCOPED_TRACE(std::string(t.name) + ": " + c.name);
      SetUp();
      VtModel screen(kRows, kCols);
      screen.ReflowsOnResize(t.reflow);
      screen.SaysItIsOfKind(t.kind, t.version);
      for (int row = 0; row < c.first_row; ++row) screen.Write("$\n\r");
      screen.MarkEarlierOutput();
      LiveTerminal terminal(this, &screen, 1);
      terminal.Type(text);
      // Drawn, and asked where it is once it took a second row.
      EXPECT_TRUE(terminal.WaitFor([&] {
        return ShowsLine(screen, "> " + text, c.first_row, kCols) && screen.cursor_requests() == 1;
      })) << Dump(screen);
      std::string typed = text;
      for (int cols : c.widths) {
        terminal.Resize(cols, kRows);
        typed += "z";
        terminal.Type("z");
        // Right below the earlier output, as much of it as is still on
        // the screen.
        EXPECT_TRUE(terminal.WaitFor([&] {
          int row = std::max(c.first_row - screen.scrolled(), 0);
          return ShowsLine(screen, "> " + typed, row, cols) &&
                 (row == 0 || screen.RowText(row - 1) == "$");
        })) << "at "
            << cols << "\n"
            << Dump(screen);
      }
      terminal.Type("\r");
      EXPECT_EQ(terminal.Finish(), typed + "\n");
      EXPECT_EQ(screen.faults(), std::vector<std::string>{});
    }
  }
}

TEST_F(EditorTest, ATerminalThatDoesNotReportAfterAResizeIsNotAskedAgain) {
  const std::string text = "修复界面在窄窗口中的换行问题修复界面在窄窗口中的换行问题修复";
  VtModel screen(kRows, kCols);
  LiveTerminal terminal(this, &screen, 1);
  terminal.Type(text);
  // Answered where the line is once it took a second row.
  EXPECT_TRUE(terminal.WaitFor(
      [&] { return ShowsLine(screen, "> " + text, 0, kCols) && screen.cursor_requests() == 1; }));
  terminal.StopAnswering();
  // Asked once, in vain: the line is where a terminal that rewraps has it.
  terminal.Resize(30, kRows);
  EXPECT_TRUE(terminal.WaitFor([&] {
    return screen.cursor_requests() == 2 && ShowsLine(screen, "> " + text, 0, 30);
  })) << Dump(screen);
  terminal.Resize(40, kRows);
  terminal.Type("x");
  EXPECT_TRUE(terminal.WaitFor([&] { return ShowsLine(screen, "> " + text + "x", 0, 40); }))
      << Dump(screen);
  terminal.Type("\r");
  EXPECT_EQ(terminal.Finish(), text + "x\n");
  EXPECT_EQ(screen.cursor_requests(), 2);
  EXPECT_EQ(screen.faults(), std::vector<std::string>{});
}

TEST_F(EditorTest, LinesOfOneBurstAreOnePasteWhereAnswersHaveLines) {
  constexpr PastedLineBreaks kLineFeed = PastedLineBreaks::kLineFeed;
  // Three lines in one read, as a terminal without bracketed paste sends a
  // paste: one answer, shown whole, and only an Enter of its own ends it.
  {
    VtModel screen(kRows, kCols);
    LiveTerminal terminal(this, &screen, 1, kLineFeed);
    terminal.Type("first\rsecond\rthird\r");
    EXPECT_TRUE(terminal.WaitFor([&] {
      return screen.RowText(0) == "> first" && screen.RowText(2) == "third" &&
             screen.cursor_row() == 3;
    })) << Dump(screen);
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), "first\nsecond\nthird\n\n");
  }
  // The burst began with the answer before (a one-line one): only what
  // comes for this answer counts, and that is two lines.
  {
    SetUp();
    VtModel screen(kRows, kCols);
    Output out{slave_};
    EXPECT_TRUE(WriteAll(master_, "s\rline 1\rline 2\r"));
    EXPECT_EQ(EditLine(slave_, out, Options(), &state_, &line_).result, EditResult::kAnswer);
    EXPECT_EQ(line_, "s");
    out.Write("\r\n\r");  // the answer's line break, as the dialogue writes it
    LiveTerminal terminal(this, &screen, 1, kLineFeed);
    EXPECT_TRUE(terminal.WaitFor([&] { return screen.RowText(2) == "line 2"; })) << Dump(screen);
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), "line 1\nline 2\n\n");
  }
  // Typed ahead: Enters alone, blank lines and one line with text stay
  // separate answers.
  struct {
    const char* keys;
    std::vector<std::string> answers;
  } typed_ahead[] = {
      {"body\r\r\r", {"body", "", ""}},
      {"\r\rclosed\r", {"", "", "closed"}},
      {"  \r\t\rx\r", {"  ", "\t", "x"}},
      {"a\x1b\rb\r\r", {"a\nb", ""}},  // lines of one answer are one line of the burst
  };
  for (const auto& c : typed_ahead) {
    SetUp();
    EXPECT_TRUE(WriteAll(master_, c.keys));
    Output out{slave_};
    for (const std::string& answer : c.answers) {
      EXPECT_EQ(EditLine(slave_, out, Options(nullptr, kLineFeed), &state_, &line_).result,
                EditResult::kAnswer)
          << testing::PrintToString(c.keys);
      EXPECT_EQ(line_, answer) << testing::PrintToString(c.keys);
    }
  }
  // Where answers are one line, lines are answers, as they always were.
  SetUp();
  EXPECT_EQ(Edit("one\rtwo\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "one");
}

// Whether |ms| milliseconds have passed since the first call of the
// returned function, for LiveTerminal::WaitFor: the terminal takes what
// the editor writes meanwhile.
auto AfterMilliseconds(long ms) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  return [start, ms] {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= ms;
  };
}

TEST_F(EditorTest, TheHintShowsDimUntilTheFirstKey) {
  const AnswerStart hinted = {.line_break_hint = "(Ctrl-J)", .shift_enter_hint = "(Shift-Enter)"};
  {
    VtModel screen(kRows, kCols);
    LiveTerminal terminal(this, &screen, 1, PastedLineBreaks::kLineFeed, hinted);
    // After the prompt, the cursor before it; the terminal does not speak
    // the kitty protocol, so it is the first hint.
    EXPECT_TRUE(terminal.WaitFor([&] { return screen.RowText(0) == "> (Ctrl-J)"; }))
        << Dump(screen);
    EXPECT_EQ(screen.cursor_col(), 2);
    EXPECT_FALSE(screen.dim());  // dim only for the hint
    terminal.Type("x");
    EXPECT_TRUE(terminal.WaitFor([&] { return screen.RowText(0) == "> x"; })) << Dump(screen);
    // Gone for good: not even once the line is empty again.
    terminal.Type("\x7f");
    EXPECT_TRUE(terminal.WaitFor([&] { return screen.RowText(0) == ">"; })) << Dump(screen);
    EXPECT_TRUE(terminal.WaitFor(AfterMilliseconds(200)));
    EXPECT_EQ(screen.RowText(0), ">");
    terminal.Type("\r");
    EXPECT_EQ(terminal.Finish(), "\n");
    EXPECT_EQ(screen.faults(), std::vector<std::string>{});
  }
  // Keys typed ahead: no hint comes and goes. A one-line answer has none.
  for (PastedLineBreaks breaks : {PastedLineBreaks::kLineFeed, PastedLineBreaks::kSpace}) {
    SetUp();
    EXPECT_EQ(Edit("y\r", nullptr, breaks, hinted).result, EditResult::kAnswer);
    EXPECT_EQ(written_.find("Ctrl-J"), std::string::npos) << testing::PrintToString(written_);
    SetUp();
    Output out{slave_};
    EXPECT_TRUE(WriteAll(master_, "\r"));
    EXPECT_EQ(
        EditLine(slave_, out, Options(nullptr, PastedLineBreaks::kSpace, hinted), &state_, &line_)
            .result,
        EditResult::kAnswer);
    ReadScreen();
    EXPECT_EQ(written_.find("Ctrl-J"), std::string::npos) << testing::PrintToString(written_);
  }
  // Where it does not fit on the row, it is not drawn at all.
  SetUp();
  constexpr int kNarrow = 10;
  VtModel narrow(kRows, kNarrow);
  struct winsize size = {};
  size.ws_row = kRows;
  size.ws_col = kNarrow;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  LiveTerminal cramped(this, &narrow, 1, PastedLineBreaks::kLineFeed, hinted);
  EXPECT_TRUE(cramped.WaitFor([&] { return narrow.cursor_col() == 2; })) << Dump(narrow);
  EXPECT_TRUE(cramped.WaitFor(AfterMilliseconds(200)));
  EXPECT_EQ(narrow.RowText(0), ">");
  cramped.Type("z\r");
  EXPECT_EQ(cramped.Finish(), "z\n");
  EXPECT_EQ(narrow.faults(), std::vector<std::string>{});
}

TEST_F(EditorTest, KittyKeysWhereTheTerminalSpeaksThemAndOnlyThere) {
  const AnswerStart hinted = {.line_break_hint = "(Ctrl-J)", .shift_enter_hint = "(Shift-Enter)"};
  // A one-line answer: nothing asked, nothing pushed.
  screen_.KnowsKittyKeys();
  EXPECT_EQ(Edit("a\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(written_.find("\x1b[?u"), std::string::npos) << testing::PrintToString(written_);

  SetUp();
  VtModel screen(kRows, kCols);
  screen.KnowsKittyKeys();
  LiveTerminal terminal(this, &screen, 2, PastedLineBreaks::kLineFeed, hinted);
  // Asked, and pushed while the answer is edited; the hint names Shift-Enter.
  EXPECT_TRUE(terminal.WaitFor([&] {
    return screen.RowText(0) == "> (Shift-Enter)" && screen.kitty_stack() == std::vector<int>{1};
  })) << Dump(screen);
  // Shift-Enter and Ctrl-J as the protocol sends them: line breaks.
  terminal.Type("b\x1b[13;2uc\x1b[106;5ud\r");
  // Popped after the answer, pushed again for the next one (asked once).
  EXPECT_TRUE(terminal.WaitFor([&] { return screen.kitty_pushes() == 2; })) << Dump(screen);
  EXPECT_EQ(screen.kitty_stack(), std::vector<int>{1});
  EXPECT_EQ(screen.kitty_queries(), 1);
  EXPECT_EQ(screen.faults(), std::vector<std::string>{});
  // Ctrl-C in its form: SIGINT, as the driver would have sent, and the
  // terminal put back.
  terminal.Type("e\x1b[99;5u");
  EXPECT_EQ(terminal.Finish(100 + SIGINT), "b\nc\nd\n");
  EXPECT_EQ(screen.kitty_stack(), std::vector<int>{});
}

TEST_F(EditorTest, CtrlDOnAnEmptyLineEndsTheInput) {
  EXPECT_EQ(Edit("\x04", nullptr).result, EditResult::kEnd);
  EXPECT_EQ(line_, "");
  SetUp();
  EXPECT_EQ(Edit("ab\x1b[D\x04\r", nullptr).result, EditResult::kAnswer);  // deletes here
  EXPECT_EQ(line_, "a");
}

TEST_F(EditorTest, ASignalThatEndsTheRunIsHandedBack) {
  // SIGTERM comes while the editor waits for a key that never comes.
  timer_t timer;
  struct sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGTERM;
  ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
  struct itimerspec soon = {};
  soon.it_value.tv_nsec = 50L * 1000 * 1000;
  ASSERT_EQ(timer_settime(timer, 0, &soon, nullptr), 0);
  EditOutcome outcome = Edit("typed", nullptr);
  ASSERT_EQ(timer_delete(timer), 0);
  EXPECT_EQ(outcome.result, EditResult::kInterrupted);
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_EQ(line_, "typed");
  // The text stays on the screen, the cursor on a row of its own.
  EXPECT_EQ(screen_.RowText(0), "> typed");
  EXPECT_EQ(screen_.cursor_row(), 1);
  EXPECT_EQ(screen_.cursor_col(), 0);
  // And the process still stands, with SIGTERM's disposition put back.
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(EditorTest, APasteKeepsItsLinesWhereAnswersHaveLinesAndIsOneLineElsewhere) {
  const std::string paste = "\x1b[200~first line\r\nsecond line\r\nthird line\r\n\x1b[201~";
  // Enter typed after the paste ends the answer; the paste's own line
  // breaks do not.
  EXPECT_EQ(Edit(paste + "\r", nullptr, PastedLineBreaks::kLineFeed).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "first line\nsecond line\nthird line\n");
  EXPECT_EQ(screen_.RowText(0), "> first line");
  EXPECT_EQ(screen_.RowText(1), "second line");
  EXPECT_EQ(screen_.RowText(2), "third line");
  EXPECT_EQ(screen_.RowText(3), "");
  EXPECT_TRUE(screen_.faults().empty()) << screen_.faults().front();
  // Bracketed paste was on while the answer was edited, and is off again,
  // last of all that was written.
  EXPECT_EQ(written_.find("\x1b[?2004h"), 0u) << testing::PrintToString(written_);
  EXPECT_TRUE(written_.ends_with("\x1b[?2004l")) << testing::PrintToString(written_);
  EXPECT_FALSE(screen_.bracketed_paste());

  // Lines that are edited: the cursor goes up into the first, a line
  // break is deleted, one is pasted in the middle.
  SetUp();
  EXPECT_EQ(Edit(paste + "\x1b[D\x1b[D\x7f\x01X\x1b[200~\n\x1b[201~\r", nullptr,
                 PastedLineBreaks::kLineFeed)
                .result,
            EditResult::kAnswer);
  EXPECT_EQ(line_, "X\nfirst line\nsecond line\nthird lie\n");
  EXPECT_EQ(screen_.RowText(0), "> X");
  EXPECT_EQ(screen_.RowText(1), "first line");
  EXPECT_EQ(screen_.RowText(3), "third lie");

  // In a one-line answer each line break is a space.
  SetUp();
  EXPECT_EQ(Edit(paste + "\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "first line second line third line ");
  EXPECT_EQ(screen_.RowText(0), "> first line second line third line");
}

TEST_F(EditorTest, TheListOfCandidatesShowsNoControlFromThem) {
  static int listed_loads;
  listed_loads = 0;
  const Suggestions hostile = {[]() {
                                 ++listed_loads;
                                 return std::vector<std::string>{
                                     "a\x1b[31mRED\x1b]0;PWN\x07"
                                     "b",
                                     "a\x9b"
                                     "2J",
                                     "ab\xff"};
                               },
                               true};
  EXPECT_EQ(Edit("a\t\t\r", &hostile).result, EditResult::kAnswer);
  EXPECT_EQ(listed_loads, 1);
  EXPECT_EQ(screen_.RowText(1), "a\uFFFD[31mRED\uFFFD]0;PWN\uFFFDb  a\uFFFD2J  ab\uFFFD");
  EXPECT_EQ(written_.find("\x1b[31m"), std::string::npos);
  EXPECT_EQ(written_.find("\x1b]"), std::string::npos);
  EXPECT_EQ(written_.find('\x07'), std::string::npos);
}

TEST_F(EditorTest, WorkWaitingForThePromptRunsOnceItIsDrawn) {
  struct Seen final : AfterPrompt {
    explicit Seen(EditorTest* test) : test(test) {}
    void Start() override {
      ++runs;
      test->ReadScreen();
      drawn_by_then = test->screen_.RowText(0);
    }
    EditorTest* test;
    int runs = 0;
    std::string drawn_by_then;
  } seen(this);
  once_drawn_ = &seen;
  EXPECT_EQ(Edit("ab\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(seen.runs, 1);
  EXPECT_EQ(seen.drawn_by_then, ">");  // the prompt was on the screen, the keys not yet taken
  Output out{slave_};
  ASSERT_TRUE(WriteAll(master_, "c\r"));
  EXPECT_EQ(EditLine(slave_, out, Options(), &state_, &line_).result, EditResult::kAnswer);
  EXPECT_EQ(seen.runs, 1) << "it runs for one prompt only";
}

// A signal that ends the process while an answer is edited, in a child of
// the test (a death test): the terminal's modes are the ones from before
// once it has ended by that signal.
class EditorEndedBySignalTest : public EditorTest {
 protected:
  // Edits in a child that |trouble| ends, while the editor has the
  // terminal; the child must end by |sig|.
  void ExpectEndedBy(int sig, void (*trouble)()) {
    Work work(trouble);
    once_drawn_ = &work;
    EXPECT_EXIT(
        {
          for (int s : {SIGUSR1, SIGALRM, SIGSEGV, SIGABRT}) {
            if (signal(s, SIG_DFL) == SIG_ERR) _exit(3);
          }
          Output out{slave_};
          (void)EditLine(slave_, out, Options(), &state_, &line_);
          _exit(0);
        },
        testing::KilledBySignal(sig), "");
    ReadScreen();
    struct termios after;
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag) << "the modes were not put back";
    EXPECT_EQ(after.c_iflag, before_.c_iflag) << "the modes were not put back";
    EXPECT_TRUE(written_.ends_with("\x1b[?2004l")) << testing::PrintToString(written_);
  }
};

TEST_F(EditorEndedBySignalTest, ASignalFromOutside) {
  ExpectEndedBy(SIGUSR1, [] { (void)kill(getpid(), SIGUSR1); });
  SetUp();
  ExpectEndedBy(SIGALRM, [] { (void)alarm(1); });
}

TEST_F(EditorEndedBySignalTest, AbortAndAFault) {
  ExpectEndedBy(SIGABRT, [] { abort(); });
  // A sanitizer's runtime takes the fault itself (UndefinedBehaviorSanitizer
  // even before it happens), and ends the process its own way.
#if defined(__SANITIZE_ADDRESS__)
  return;
#endif
  SetUp();
  // A real fault, not a signal sent: the handler returns to the instruction.
  ExpectEndedBy(SIGSEGV, [] {
    *static_cast<volatile int*>(nullptr) = 1;  // NOLINT(clang-analyzer-core.NullDereference)
  });
}

// Work beside the editing whose news is one byte, written into its pipe by
// a child of the test a moment after the editing has started (so that the
// keys typed before it are read first): 's' says the answer cannot be
// taken, 'k' that a kept answer is there to recall.
class NewsLater final : public AfterPrompt {
 public:
  explicit NewsLater(char news) : news_(news) {}
  ~NewsLater() {
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (child_ > 0) (void)waitpid(child_, nullptr, 0);
  }
  void Start() override {
    ++starts;
    if (pipe2(pipe_, O_NONBLOCK) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      struct timespec moment = {0, 100000000L};  // 100 ms
      nanosleep(&moment, nullptr);
      _exit(write(pipe_[1], &news_, 1) == 1 ? 0 : 1);
    }
    close(pipe_[1]);
  }
  bool Holds() const override { return !told_; }
  void AddWaits(std::vector<struct pollfd>* fds) const override {
    if (!told_) fds->push_back({pipe_[0], POLLIN, 0});
  }
  BesideNews Take() override {
    BesideNews news;
    char byte;
    if (told_ || read(pipe_[0], &byte, 1) != 1) return news;
    told_ = true;
    news.stop = byte == 's';
    if (byte == 'k') {
      news.before = "kept: press Up\n";
      news.recalled = {"fix"};
    }
    return news;
  }
  int starts = 0;

 private:
  char news_;
  int pipe_[2] = {-1, -1};
  pid_t child_ = -1;
  bool told_ = false;
};

TEST_F(EditorTest, KeysWaitForTheWorkBesideAndAStopTakesBackWhatWasShown) {
  // The rows above the prompt, as the menu is written before the editing.
  const std::string above = "[1] one\n[2] two\n";
  ASSERT_TRUE(WriteAll(slave_, "earlier\r\n[1] one\r\n[2] two\r\n"));
  NewsLater refusal('s');
  once_drawn_ = &refusal;
  // A whole answer typed before the news: not one key of it is taken.
  EXPECT_EQ(Edit("1\r", nullptr, PastedLineBreaks::kSpace, {.above = above}).result,
            EditResult::kStopped);
  EXPECT_EQ(refusal.starts, 1);
  EXPECT_EQ(line_, "");
  EXPECT_TRUE(state_.keys.empty());
  EXPECT_EQ(screen_.RowText(0), "earlier");
  for (int row = 1; row < kRows; ++row) EXPECT_EQ(screen_.RowText(row), "") << row;
  EXPECT_EQ(screen_.cursor_row(), 1);
  EXPECT_EQ(screen_.cursor_col(), 0);
  size_t prompt = written_.find("> ");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_EQ(written_.find('1', prompt), std::string::npos) << "a key was echoed";
}

TEST_F(EditorTest, NewsOfAKeptAnswerIsShownAboveTheMenuAndUpRecallsIt) {
  const std::string above = "[1] one\n";
  ASSERT_TRUE(WriteAll(slave_, "[1] one\r\n"));
  NewsLater kept('k');
  once_drawn_ = &kept;
  // Up and Enter, typed before the news: held, then taken with it.
  EXPECT_EQ(Edit("\x1b[A\r", nullptr, PastedLineBreaks::kSpace, {.above = above}).result,
            EditResult::kAnswer);
  EXPECT_EQ(line_, "fix");
  EXPECT_EQ(screen_.RowText(0), "kept: press Up");
  EXPECT_EQ(screen_.RowText(1), "[1] one");
  EXPECT_EQ(screen_.RowText(2), "> fix");
  EXPECT_EQ(screen_.RowText(3), "");
}

TEST_F(EditorTest, ASignalTheCallerIgnoresStaysIgnored) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, &saved), 0);
  Work raise_usr2([] { (void)raise(SIGUSR2); });
  once_drawn_ = &raise_usr2;
  EXPECT_EQ(Edit("still here\r", nullptr).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "still here");
  struct sigaction now;
  ASSERT_EQ(sigaction(SIGUSR2, &saved, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

}  // namespace

namespace {

// Candidates that come through a pipe, as git's output would: each run
// (a Start that was not running already) writes its text into the pipe
// and closes it, one candidate a line, |delay_ms| after its start (from a
// child, while the editor runs); or with no text it never sends anything,
// as a git that takes too long.
class PipedFeed final : public CandidateFeed {
 public:
  explicit PipedFeed(std::vector<std::optional<std::string>> runs, int delay_ms = 0)
      : runs_(std::move(runs)), delay_ms_(delay_ms) {}
  ~PipedFeed() {
    Close();
    for (pid_t child : children_) (void)waitpid(child, nullptr, 0);
  }

  void Start() override {
    if (pipe_[0] >= 0 || finished_ || starts == static_cast<int>(runs_.size())) return;
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return;
    const std::optional<std::string>& text = runs_[static_cast<size_t>(starts++)];
    if (!text) return;
    pid_t child = delay_ms_ > 0 ? fork() : 0;
    if (child == 0) {
      struct timespec pause = {0, delay_ms_ * 1000000L};
      nanosleep(&pause, nullptr);
      bool written = WriteAll(pipe_[1], *text);
      if (delay_ms_ > 0) _exit(written ? 0 : 1);
      EXPECT_TRUE(written);
    } else {
      children_.push_back(child);
    }
    close(pipe_[1]);
    pipe_[1] = -1;
  }
  void Stop() override {
    if (pipe_[0] < 0) return;
    ++stops;
    Close();
  }
  bool coming() const override { return pipe_[0] >= 0; }
  bool finished() const override { return finished_; }
  const std::vector<std::string>& candidates() const override { return candidates_; }
  void AddWaits(std::vector<struct pollfd>* fds) const override {
    if (pipe_[0] >= 0) fds->push_back({pipe_[0], POLLIN, 0});
  }
  void Take() override {
    char chunk[256];
    ssize_t n = -1;  // a closed pipe reads nothing
    while (pipe_[0] >= 0 && (n = read(pipe_[0], chunk, sizeof chunk)) > 0) got_.append(chunk, n);
    if (pipe_[0] < 0 || n != 0) return;
    Close();
    finished_ = true;
    for (size_t at = 0, nl; (nl = got_.find('\n', at)) != std::string::npos; at = nl + 1)
      candidates_.push_back(got_.substr(at, nl - at));
  }

  int starts = 0, stops = 0;

 private:
  void Close() {
    for (int& fd : pipe_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  std::vector<std::optional<std::string>> runs_;
  int delay_ms_;
  std::vector<pid_t> children_;
  int pipe_[2] = {-1, -1};
  std::string got_;
  std::vector<std::string> candidates_;
  bool finished_ = false;
};

// Types |keys| into the terminal |master| from a child, each after its
// pause (ms, from the start): keys that come while the editor runs.
class TypedLater {
 public:
  TypedLater(int master, const std::vector<std::pair<int, std::string>>& keys) {
    child_ = fork();
    if (child_ != 0) return;
    for (const auto& [ms, text] : keys) {
      struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
      nanosleep(&pause, nullptr);
      if (!WriteAll(master, text)) _exit(1);
    }
    _exit(0);
  }
  ~TypedLater() {
    if (child_ > 0) (void)waitpid(child_, nullptr, 0);
  }

 private:
  pid_t child_ = -1;
};

// A key typed right after an Up whose candidates have not come is taken at
// once: the Up does not hold it, and is forgotten.
TEST_F(EditorTest, AKeyAfterAnUpThatWaitsIsTakenAtOnce) {
  PipedFeed never({std::nullopt});
  const Suggestions scopes = {nullptr, true, &never};
  EXPECT_EQ(Edit("\x1b[Ax\r", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "x");
  EXPECT_EQ(never.starts, 1);  // at the prompt, not again for the Up
  EXPECT_EQ(never.stops, 0);   // the Up's wait had not run out: nothing was waited for
}

// Up and Tab typed before the candidates come are answered when they do;
// where none come and the fetching has ended, they do nothing.
TEST_F(EditorTest, AnUpOrATabThatWaitsIsAnsweredWhenTheCandidatesCome) {
  struct {
    const char* keys;
    std::optional<std::string> candidates;
    std::string line;
  } cases[] = {
      {"\x1b[A", "ui\ncore\n", "ui"},
      {"\x1b[A\x1b[A", "ui\ncore\n", "ui"},  // the second Up waited too: one step
      {"pa\t", "parser\nparse-tree\nui\n", "parse"},
      {"\x1b[At", "", "t"},  // none: nothing to wait for
  };
  for (const auto& c : cases) {
    SetUp();
    PipedFeed feed({c.candidates}, 100);  // after the keys were taken
    const Suggestions scopes = {nullptr, true, &feed};
    TypedLater enter(master_, {{250, "\r"}});
    EXPECT_EQ(Edit(c.keys, &scopes).result, EditResult::kAnswer) << c.keys;
    EXPECT_EQ(line_, c.line) << c.keys;
    EXPECT_EQ(feed.stops, 0) << c.keys;
  }
}

// An Up whose candidates do not come in time gives up on them, and the
// next Up asks again.
TEST_F(EditorTest, AnUpAfterAWaitThatRanOutAsksAgain) {
  PipedFeed slow_then_quick({std::nullopt, "ui\n"});
  const Suggestions scopes = {nullptr, true, &slow_then_quick};
  TypedLater later(master_,
                   {{kCandidateWaitMillis + 700, "\x1b[A"}, {kCandidateWaitMillis + 1200, "\r"}});
  EXPECT_EQ(Edit("\x1b[A", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "ui");
  EXPECT_EQ(slow_then_quick.stops, 1);
  EXPECT_EQ(slow_then_quick.starts, 2);
}

// Candidates fetched ahead for a later answer start with this prompt.
TEST_F(EditorTest, CandidatesForALaterAnswerAreFetchedFromThisPrompt) {
  PipedFeed feed({"ui\n"});
  const Suggestions types = {Scopes, false, nullptr, &feed};
  EXPECT_EQ(Edit("1\r", &types).result, EditResult::kAnswer);
  EXPECT_EQ(feed.starts, 1);
  const Suggestions scopes = {nullptr, true, &feed};
  EXPECT_EQ(Edit("\x1b[A\r", &scopes).result, EditResult::kAnswer);
  EXPECT_EQ(line_, "ui");
  EXPECT_EQ(feed.starts, 1);
}

}  // namespace
