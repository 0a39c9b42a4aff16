#include "terminal/line_editor.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "base/display_text.h"
#include "base/plain_text.h"
#include "base/signals.h"
#include "base/trace.h"
#include "terminal/line_buffer.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "terminal/width_probe.h"

namespace {

// How long the rest of an escape sequence may take to arrive before what
// came is taken as it is (a lone Escape key, say).
constexpr struct timespec kSequenceWait = {0, 50000000L};  // 50 ms

// How often a process continued in the background looks whether it has
// been brought to the foreground.
constexpr struct timespec kBackgroundCheck = {0, 100000000L};  // 100 ms

// Whether |key| puts text into the answer that is more than blanks: what
// makes a line of a burst count (a line of spaces is as good as empty). A
// bracketed paste does not: the terminal marked where it begins and ends,
// so the Enters around it are keys typed, each ending an answer.
bool HasText(const Key& key) {
  if (key.kind != KeyKind::kText) return false;
  return key.text.find_first_not_of(" \t") != std::string::npos;
}

// The lines of a burst are what its Enters would make separate answers: a
// line break made in the answer (Alt-Enter, Ctrl-J) ends none.
bool EndsLine(KeyKind kind) { return kind == KeyKind::kEnter; }

// One answer being edited.
class Editor {
 public:
  Editor(int in, Output& out, const EditOptions& options, EditorState* state)
      : in_(in),
        out_(out),
        prompt_(options.prompt),
        state_(state),
        breaks_(options.breaks),
        once_drawn_(options.once_drawn),
        raw_(in, out.fd()),
        above_(options.start.above),
        suggestions_(options.suggestions),
        line_break_hint_(options.start.line_break_hint),
        shift_enter_hint_(options.start.shift_enter_hint),
        completion_(options.suggestions, options.start.recalled) {
    buffer_.killed = state->killed;
    buffer_.text = options.start.text;
    buffer_.cursor = buffer_.text.size();
    screen_.widths = &state->widths;
  }

  EditOutcome Run(std::string* line);

 private:
  bool SetUp();
  // Handles one key as what it is in its burst; true once the answer is over.
  bool HandleTyped(TypedKey typed, EditOutcome* outcome);
  // |typed| as this answer takes it: an Enter is a line break in a burst
  // that holds more than one line with text for it (a paste that came
  // without brackets).
  Key InBurst(TypedKey typed);
  // How many lines with text the keys waiting in burst |burst| hold, up to
  // |enough|.
  int LinesWithTextWaiting(unsigned burst, int enough) const;
  // Handles one key; true once the answer is over.
  bool HandleKey(const Key& key, EditOutcome* outcome);
  // The hint, dim after the line while nothing is typed yet: drawn where
  // it fits on the cursor's row, the cursor at the line's end before it.
  void ShowHint();
  // Takes it off the screen, before anything else is written.
  void HideHint();
  // Whether the work beside holds the answer back: keys wait meanwhile.
  bool Held() const { return state_->beside && state_->beside->Holds(); }
  // Acts on the news of the work beside; true once the answer is over.
  bool TakeNews(EditOutcome* outcome);
  // Takes what was shown for this answer off the screen, the rows above
  // the prompt included: the cursor is where they started, nothing below.
  void TakeBack();
  // Handles the recorded signals; true once the answer is over.
  bool TakeSignals(EditOutcome* outcome);
  // Whether a SIGWINCH came and waits, blocked, to be let in.
  static bool ResizePending();
  // Handles one recorded signal; true once the answer is over.
  bool HandleSignal(int sig, EditOutcome* outcome);
  // Suspends the editing for Ctrl-Z, and takes it up again once continued.
  void Suspend();
  // Back in raw mode after the shell or another program had the terminal,
  // drawn afresh, if this process is in the terminal's foreground; waiting
  // for the next signal if not. False if the terminal would not take raw
  // mode again.
  bool Resume();
  // A bracketed paste as the key that inserts it into this answer.
  Key PastedText(const Key& paste) const {
    return Key{KeyKind::kText, ConvertLineBreaks(paste.text, breaks_)};
  }
  void SetText(std::string text);
  // Tab; |again|: the key before it was a Tab too.
  void Complete(bool again);
  // The candidates that come while keys are waited for: this answer's,
  // and those fetched ahead for a later one.
  std::vector<CandidateFeed*> Feeds() const;
  // An Up or a Tab found no candidate yet, and more are coming: it is
  // answered when they come, unless another key comes first. False if
  // there is nothing to wait for.
  bool AskForCandidates(bool tab);
  // Candidates came: takes them in, and answers the Up or Tab that waits.
  void TakeCandidates();
  // The wait of that Up or Tab is over with none: the fetching is stopped,
  // for the next Up or Tab to start again.
  void GiveUpAsking();
  void ListCandidates(const std::vector<std::string>& matches);
  // Brings the screen up to date with the text and the cursor.
  void Draw();
  // Before characters whose width terminals disagree on are first drawn:
  // asks the terminal how wide it draws those in |drawn_| from byte |from|.
  void AskWidths(size_t from);
  // The terminal's cursor is on screen row |row| (from 0): where the line
  // starts follows, for the next resize to tell how the terminal took it.
  void LearnScreenRow(int row);
  // Once the line takes more than one row, a resize can leave it where the
  // terminal's ways of taking it differ, at the same cursor position
  // (ReportedRowsUp): the terminal is asked where the line is, unless a
  // report told already. Whether it was asked.
  bool LocateLine();
  // What was typed while the terminal was asked something: kept, in
  // order, for the keys to come.
  void TakeTyped(std::string_view typed);
  // What was typed before the terminal's modes were the editor's (between
  // answers, or before the program ran), which the driver cooked.
  void TakeCooked();
  // Keys decoded from burst |burst|, kept in order for the keys to come.
  void Keep(std::vector<Key>* keys, unsigned burst) {
    for (Key& key : *keys) state_->keys.push_back({std::move(key), burst});
  }
  void MoveToEnd() {
    buffer_.cursor = buffer_.text.size();
    moved_ = true;
    Draw();
  }
  // Takes the terminal's size as it is now, for a line drawn afresh.
  void MeasureScreen() {
    screen_.cols = TerminalWidth(out_.fd(), in_);
    screen_.rows = TerminalHeight(out_.fd(), in_);
  }
  // After SIGWINCH: the line drawn again where the terminal now has it.
  void Resize();
  // What Resize() was told and chose, for the trace.
  void TraceResize(int old_cols, int old_rows, bool fresh, bool windowed, bool asked,
                   const CursorReport& report) const;
  // Draws everything again from the cursor's row: after Ctrl-L, being
  // continued, a list of candidates. Where that row is on the screen is
  // for the caller to tell.
  void DrawAfresh() {
    screen_.fresh = true;
    unchanged_ = 0;
    Draw();
  }

  int in_;
  Output& out_;
  std::string prompt_;
  EditorState* state_;
  PastedLineBreaks breaks_;
  AfterPrompt** once_drawn_;  // EditOptions::once_drawn
  SignalCatcher signals_;
  RawMode raw_;
  std::string_view above_;  // what was written on the rows above the prompt
  // Those rows are still right above the line: no shell had the screen
  // since (after Ctrl-Z), nothing was cleared or listed between.
  bool above_adjacent_ = true;
  std::vector<struct pollfd> waits_;  // the keys, then what the work beside waits on
  LineBuffer buffer_;
  ScreenState screen_;
  std::string drawn_;     // prompt and text as last drawn
  size_t unchanged_ = 0;  // bytes of drawn_ still as on the screen
  bool moved_ = true;     // the cursor is not where it was last drawn
  bool resumed_ = false;  // continued after Ctrl-Z: the SIGCONT is no news
  // Continued in the background: the terminal is the shell's until this
  // process is found in the foreground again (at a SIGCONT, or looked at
  // now and then).
  bool background_ = false;
  bool last_was_tab_ = false;
  const Suggestions* suggestions_;
  // An Up or a Tab that waits for candidates (see AskForCandidates).
  enum class Asked { kNothing, kUp, kTab } asked_ = Asked::kNothing;
  bool asked_again_ = false;  // the Tab waiting came after a Tab
  bool fetching_ = false;     // the candidates' fetching was started
  std::chrono::steady_clock::time_point asked_until_;
  std::string_view line_break_hint_;
  std::string_view shift_enter_hint_;
  std::string_view hint_;    // the one this terminal gets
  bool hint_shown_ = false;  // on the screen now
  bool typed_ = false;       // a key came for this answer: no hint any more
  // The burst the keys taken last came in, how many of its lines with text
  // this answer took, whether the line going on has text, and whether its
  // Enters are line breaks.
  unsigned burst_ = 0;
  int burst_lines_ = 0;
  bool line_has_text_ = false;
  bool burst_pasted_ = false;
  Completion completion_;
};

bool Editor::SetUp() {
  // SIGCONT and SIGWINCH are news, not orders: they are caught whatever
  // their disposition. The others keep an ignored disposition ignored.
  if (signals_.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})) return false;
  if (signals_.CatchAlways(SIGCONT) || signals_.CatchAlways(SIGWINCH)) return false;
  if (state_->widths.cluster_mode == TerminalWidths::ClusterMode::kTurnedOn)
    raw_.KeepClustersWhole();
  if (!raw_.Save() || !raw_.Enter()) return false;
  TakeCooked();
  if (breaks_ == PastedLineBreaks::kLineFeed) {
    // Only where Shift-Enter would mean something: elsewhere the terminal's
    // keys stay in their legacy form.
    if (state_->kitty_keys == KittyKeys::kNotAsked) {
      std::string typed;
      state_->kitty_keys =
          AskKittyKeyboard(in_, out_, &typed) ? KittyKeys::kPresent : KittyKeys::kAbsent;
      TakeTyped(typed);
    }
    raw_.UseKittyKeys(state_->kitty_keys == KittyKeys::kPresent);
  }
  hint_ = state_->kitty_keys == KittyKeys::kPresent ? shift_enter_hint_ : line_break_hint_;
  MeasureScreen();
  if (Tracing())
    TraceLine() << "editor: terminal size " << screen_.cols << "x" << screen_.rows
                << " (80x24 is taken where the terminal does not say)";
  return true;
}

EditOutcome Editor::Run(std::string* line) {
  if (!SetUp()) return {EditResult::kUnavailable};
  Draw();
  EditOutcome outcome{EditResult::kAnswer};
  auto finish = [&] {
    *line = buffer_.text;
    state_->killed = buffer_.killed;
    return outcome;
  };
  if (AfterPrompt* work = once_drawn_ ? *once_drawn_ : nullptr) {
    AfterPrompt::StartOnce(once_drawn_);
    state_->beside = work;
    // It may have news at once (git could not be started, say).
    if (TakeNews(&outcome)) return finish();
  }
  for (;;) {
    // Candidates from git are fetched from the first prompt on, so that
    // they are there, or on their way, when they are asked for; but not
    // before the work beside lets the answer go on (git's yes to a commit
    // here), which nothing may delay.
    if (!fetching_ && !Held()) {
      fetching_ = true;
      for (CandidateFeed* feed : Feeds()) feed->Start();
    }
    if (background_) {
      // Neither read nor draw: either would stop the process again. The
      // next signal decides; but a shell's fg of a job that bg continued
      // sends none, so whether the terminal is ours again is looked at now
      // and then too.
      int ready = signals_.Poll(nullptr, 0, &kBackgroundCheck);
      if (ready < 0 && errno == EINTR && TakeSignals(&outcome)) return finish();
      if (ready == 0 && InForeground(in_) && !Resume()) {
        MoveToEnd();
        outcome = {EditResult::kEnd};
        return finish();
      }
      continue;
    }
    while (!Held() && !state_->keys.empty()) {
      TypedKey typed = std::move(state_->keys.front());
      state_->keys.pop_front();
      if (HandleTyped(std::move(typed), &outcome)) return finish();
    }
    Draw();
    // A resize while the terminal was asked comes before the keys typed
    // meanwhile, as below: they are drawn at the new width.
    if (LocateLine() && ResizePending()) {
      signals_.DeliverPending();
      if (TakeSignals(&outcome)) return finish();
    }
    if (!Held() && !state_->keys.empty()) continue;  // typed while the terminal was asked

    ShowHint();
    waits_.assign(1, {in_, POLLIN, 0});
    if (state_->beside) state_->beside->AddWaits(&waits_);
    size_t feeds_from = waits_.size();
    for (CandidateFeed* feed : Feeds()) feed->AddWaits(&waits_);
    const struct timespec* timeout = state_->decoder.pending() ? &kSequenceWait : nullptr;
    // An Up or a Tab waiting for candidates waits so long, and no longer.
    struct timespec ask_left = {0, 0};
    bool ask_ends_first = false;
    if (asked_ != Asked::kNothing) {
      auto left = std::max(asked_until_ - std::chrono::steady_clock::now(),
                           std::chrono::steady_clock::duration::zero());
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ask_left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      ask_ends_first = !timeout || ns < kSequenceWait.tv_nsec;
      if (ask_ends_first) timeout = &ask_left;
    }
    int ready = signals_.Poll(waits_.data(), waits_.size(), timeout);
    // Whatever came, the hint goes first: it is drawn again if no key did.
    HideHint();
    if (ready < 0) {
      if (errno == EINTR) {
        if (TakeSignals(&outcome)) return finish();
        continue;
      }
      // The terminal cannot be waited on: what was typed is all there is.
      MoveToEnd();
      outcome = {EditResult::kEnd};
      return finish();
    }
    auto ready_in = [&](size_t from, size_t to) {
      return std::any_of(waits_.begin() + static_cast<std::ptrdiff_t>(from),
                         waits_.begin() + static_cast<std::ptrdiff_t>(to),
                         [](const struct pollfd& wait) { return wait.revents != 0; });
    };
    if (ready_in(1, feeds_from) && TakeNews(&outcome)) return finish();
    if (ready_in(feeds_from, waits_.size())) TakeCandidates();
    std::vector<Key> keys;
    if (ready == 0 && ask_ends_first) {
      GiveUpAsking();
    } else if (ready == 0) {
      state_->decoder.Flush(&keys);
    } else if (waits_[0].revents) {
      char chunk[4096];
      ssize_t n = read(in_, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // The terminal has gone (hung up, or an end of file on a device
        // that gives one): what was typed is all there is.
        MoveToEnd();
        outcome = {EditResult::kEnd};
        return finish();
      }
      typed_ = true;
      // The bytes of one read are one burst; a read that fills the buffer
      // is most likely cut short of the rest of it.
      if (!state_->burst_goes_on) ++state_->bursts;
      state_->burst_goes_on = static_cast<size_t>(n) == sizeof chunk;
      std::string_view read_in(chunk, static_cast<size_t>(n));
      std::string without_answers;
      if (state_->widths.late_answers > 0) {
        without_answers.assign(read_in);
        TakeLateAnswers(&without_answers, &state_->widths);
        read_in = without_answers;
      }
      state_->decoder.Feed(read_in, &keys);
    }
    Keep(&keys, state_->bursts);
    // Keys that came with a resize are drawn at the new width: the
    // terminal has it already (ppoll gave the keys and left the signal
    // pending).
    if (ResizePending()) {
      signals_.DeliverPending();
      if (TakeSignals(&outcome)) return finish();
    }
  }
}

bool Editor::TakeNews(EditOutcome* outcome) {
  BesideNews news = state_->beside->Take();
  if (news.stop) {
    TakeBack();
    // Nothing typed for this answer is taken for anything: not the keys
    // kept, nor those still unread, which would otherwise go to the shell.
    state_->keys.clear();
    state_->decoder = KeyDecoder();
    (void)tcflush(in_, TCIFLUSH);  // at worst the shell gets them
    buffer_.text.clear();
    *outcome = {EditResult::kStopped};
    return true;
  }
  if (!news.recalled.empty())
    completion_.Recall(std::vector<std::string_view>(news.recalled.begin(), news.recalled.end()));
  if (!news.before.empty()) {
    TakeBack();
    out_.Write(news.before + std::string(above_));
    above_adjacent_ = true;
    DrawAfresh();
  }
  return false;
}

void Editor::TakeBack() {
  // Up to the line's first row on the screen, and from there up the rows
  // above it, as many as are still on the screen (the terminal stops the
  // cursor at its top row).
  int up = screen_.fresh ? screen_.restart_up : screen_.cursor_row - screen_.top;
  if (above_adjacent_ && (screen_.fresh || screen_.top == 0))
    up += PositionOf(above_, above_.size(), screen_.cols, &state_->widths).row;
  std::string out;
  if (up > 0) out = "\x1b[" + std::to_string(up) + "A";
  out += "\r\x1b[J";
  out_.Write(out);
  screen_.fresh = true;
  screen_.restart_up = 0;
  screen_.screen_row = -1;
  unchanged_ = 0;
}

bool Editor::ResizePending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGWINCH) == 1;
}

bool Editor::HandleTyped(TypedKey typed, EditOutcome* outcome) {
  typed_ = true;
  if (breaks_ != PastedLineBreaks::kLineFeed) return HandleKey(typed.key, outcome);
  return HandleKey(InBurst(std::move(typed)), outcome);
}

Key Editor::InBurst(TypedKey typed) {
  if (typed.burst != burst_) {
    burst_ = typed.burst;
    burst_lines_ = 0;
    line_has_text_ = false;
    burst_pasted_ = false;
  }
  if (HasText(typed.key) && !line_has_text_) {
    line_has_text_ = true;
    ++burst_lines_;
  }
  if (!EndsLine(typed.key.kind)) return std::move(typed.key);
  line_has_text_ = false;
  // Several Enters typed ahead are as many answers, and so are lines typed
  // one at a time: only more than one line with text in one burst is a
  // paste. Once it is, all of its Enters are line breaks, the last too:
  // the answer is shown whole, to be edited, and an Enter of its own ends
  // it.
  if (!burst_pasted_) burst_pasted_ = burst_lines_ + LinesWithTextWaiting(burst_, 2) > 1;
  if (burst_pasted_) return Key{KeyKind::kLineBreak, {}};
  return std::move(typed.key);
}

int Editor::LinesWithTextWaiting(unsigned burst, int enough) const {
  int lines = 0;
  bool has_text = false;
  for (const TypedKey& typed : state_->keys) {
    if (typed.burst != burst || lines >= enough) break;
    if (HasText(typed.key) && !has_text) {
      has_text = true;
      ++lines;
    } else if (EndsLine(typed.key.kind)) {
      has_text = false;
    }
  }
  return lines;
}

void Editor::ShowHint() {
  if (hint_.empty() || typed_ || hint_shown_ || background_ || !state_->keys.empty() ||
      state_->decoder.pending() || screen_.windowed || buffer_.cursor != buffer_.text.size())
    return;
  // Where the line ends, and whether the hint fits on that row after it,
  // with a column to spare: it must never wrap, or scroll the screen.
  Position end = PositionOf(drawn_, drawn_.size(), screen_.cols, &state_->widths);
  int width = PositionOf(hint_, hint_.size(), INT_MAX / 2, &state_->widths).col;
  if (end.col + width >= screen_.cols) return;
  // Keys that are already there would take it away at once.
  struct pollfd typed = {in_, POLLIN, 0};
  if (poll(&typed, 1, 0) > 0) return;
  out_.Write("\x1b[2m" + std::string(hint_) + "\x1b[22m\x1b[" + std::to_string(width) + "D");
  hint_shown_ = true;
}

void Editor::HideHint() {
  if (!hint_shown_) return;
  // The cursor is where the line ends: nothing of it comes after.
  out_.Write("\x1b[J");
  hint_shown_ = false;
}

bool Editor::HandleKey(const Key& key, EditOutcome* outcome) {
  if (key.kind == KeyKind::kLineFeed) {
    // Ctrl-J: a line break where the answer takes them; elsewhere it ends
    // the answer, as it always has.
    bool line_break = breaks_ == PastedLineBreaks::kLineFeed;
    return HandleKey(Key{line_break ? KeyKind::kLineBreak : KeyKind::kEnter, {}}, outcome);
  }
  if (key.kind == KeyKind::kControl) {
    // A Ctrl key in the kitty protocol's form: what the terminal driver
    // would have made of its byte, a signal for the whole process group
    // (as the driver sends it) included.
    unsigned char byte = key.text.empty() ? 0 : static_cast<unsigned char>(key.text[0]);
    if (int sig = raw_.SignalOf(byte)) {
      (void)kill(0, sig);  // the same process group the driver would signal
      signals_.DeliverPending();
      return TakeSignals(outcome);
    }
    KeyKind kind = ControlKey(byte);
    return kind != KeyKind::kControl && HandleKey(Key{kind, {}}, outcome);
  }
  bool tab = key.kind == KeyKind::kTab;
  // A key after an Up or a Tab that waits for candidates: the user has
  // moved on, and what comes is no longer put on the line.
  asked_ = Asked::kNothing;
  switch (key.kind) {
    case KeyKind::kEnter:
      MoveToEnd();
      *outcome = {EditResult::kAnswer};
      return true;
    case KeyKind::kCtrlD:
      if (buffer_.text.empty()) {
        *outcome = {EditResult::kEnd};
        return true;
      }
      break;
    case KeyKind::kRedraw:
      out_.Write("\x1b[H\x1b[2J");
      above_adjacent_ = false;
      screen_.screen_row = 0;
      DrawAfresh();
      return false;
    case KeyKind::kUp:
    case KeyKind::kDown:
      if (std::optional<std::string> entry =
              completion_.Step(key.kind == KeyKind::kUp, buffer_.text))
        SetText(std::move(*entry));
      else if (key.kind == KeyKind::kUp)
        (void)AskForCandidates(false);  // none may come: then Up does nothing
      last_was_tab_ = false;
      return false;
    case KeyKind::kTab:
      if (completion_.completes()) {
        Complete(last_was_tab_);
        last_was_tab_ = true;
        return false;
      }
      // No completion here: a TAB typed or pasted is part of the answer.
      break;
    case KeyKind::kLineBreak:
      // A line break only where the answer may hold one (as a pasted one
      // would be kept); in the header's answers, nothing.
      last_was_tab_ = false;
      if (breaks_ != PastedLineBreaks::kLineFeed) return false;
      break;
    default: break;
  }
  last_was_tab_ = false;
  size_t old_cursor = buffer_.cursor;
  size_t changed = tab                               ? ApplyKey(&buffer_, Key{KeyKind::kText, "\t"})
                   : key.kind == KeyKind::kLineBreak ? ApplyKey(&buffer_, Key{KeyKind::kText, "\n"})
                   : key.kind == KeyKind::kPaste     ? ApplyKey(&buffer_, PastedText(key))
                                                     : ApplyKey(&buffer_, key);
  unchanged_ = std::min(unchanged_, prompt_.size() + changed);
  moved_ = moved_ || buffer_.cursor != old_cursor;
  return false;
}

bool Editor::TakeSignals(EditOutcome* outcome) {
  bool over = false;
  while (int sig = signals_.NextRecorded()) {
    if (!over) over = HandleSignal(sig, outcome);
  }
  return over;
}

void Editor::Suspend() {
  size_t cursor = buffer_.cursor;
  if (!background_) {  // in the background, the screen is the shell's
    MoveToEnd();
    out_.Write("\r\n");
  }
  above_adjacent_ = false;
  (void)raw_.Restore();  // the shell puts its own modes in place anyway
  // Whether or not it could stop (an orphaned process group cannot), the
  // line is drawn again once continued, the cursor where it was.
  (void)StopBySignal(SIGTSTP);
  buffer_.cursor = cursor;
  moved_ = true;
  // Continued: the shell had the terminal meanwhile.
  resumed_ = true;
}

bool Editor::Resume() {
  // Continued in the background (by bg, or by kill %1, which sends its
  // SIGTERM first): changing the modes or drawing would only stop it again.
  background_ = !InForeground(in_);
  if (background_) return true;
  if (!raw_.Enter()) return false;
  MeasureScreen();
  screen_.screen_row = -1;  // the shell had the screen meanwhile
  DrawAfresh();
  return true;
}

bool Editor::HandleSignal(int sig, EditOutcome* outcome) {
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
      // Leave the text on the screen and the cursor on a row of its own
      // for whatever the shell says next, and the terminal as it was found.
      // (In the background the shell has the screen: nothing is drawn.)
      if (!background_) {
        MoveToEnd();
        out_.Write("\r\n");
      }
      (void)raw_.Restore();  // ending either way; nothing else to try
      *outcome = {EditResult::kInterrupted, sig};
      return true;
    case SIGTSTP: Suspend(); break;
    case SIGCONT:
      // Continued after a stop that was not ours to handle (SIGSTOP): the
      // terminal's modes may have been changed meanwhile.
      if (resumed_) {
        resumed_ = false;
        return false;
      }
      break;
    case SIGWINCH:
      if (background_) return false;  // Resume() measures the terminal anew
      Resize();
      return false;
    default: return false;
  }
  if (Resume()) return false;
  // The terminal will not be edited on any more: what was typed is all
  // there is.
  MoveToEnd();
  *outcome = {EditResult::kEnd};
  return true;
}

void Editor::Resize() {
  int cols = TerminalWidth(out_.fd(), in_);
  int rows = TerminalHeight(out_.fd(), in_);
  if (cols == screen_.cols && rows == screen_.rows) return;
  // Terminals rewrap a line of several rows differently, or not at all:
  // where the cursor is now tells which way this one went. Not asked where
  // it cannot matter: with the width kept no row moved, a window onto a
  // taller line is drawn again from the top of the screen either way.
  CursorReport report;
  bool asked =
      cols != screen_.cols && !screen_.fresh && !screen_.windowed && !state_->resize_unanswered;
  if (asked) {
    std::string typed;
    // Which kind of terminal it is, in the same round trip, until its way
    // is known: for tmux, the report alone cannot tell.
    int kind = -1, version = -1;
    bool identify = state_->cursor_line_on_resize == CursorLine::kUnknown && !state_->kind_asked;
    report =
        AskCursorPosition(in_, out_, &state_->widths, &typed, identify ? &kind : nullptr, &version);
    state_->resize_unanswered = report.col == 0;
    if (identify) {
      state_->kind_asked = true;
      CursorLine way = CursorLineOfTerminal(kind, version);
      if (way != CursorLine::kUnknown) state_->cursor_line_on_resize = way;
      if (Tracing())
        TraceLine() << "resize: the terminal says it is of kind " << kind << ", version "
                    << version;
    }
    TakeTyped(typed);
  }
  // The screen as it was before Resized() takes the new size in, for the
  // trace.
  int old_cols = screen_.cols, old_rows = screen_.rows;
  bool fresh = screen_.fresh, windowed = screen_.windowed;
  if (report.col > 0) {
    ResizeReport reported{{report.row - 1, report.col - 1}, &state_->cursor_line_on_resize};
    Resized(drawn_, cols, rows, &screen_, &reported);
  } else {
    Resized(drawn_, cols, rows, &screen_);
  }
  if (Tracing()) TraceResize(old_cols, old_rows, fresh, windowed, asked, report);
  unchanged_ = 0;
  Draw();
}

void Editor::TraceResize(int old_cols, int old_rows, bool fresh, bool windowed, bool asked,
                         const CursorReport& report) const {
  TraceLine line;
  line << "resize: " << old_cols << "x" << old_rows << " -> " << screen_.cols << "x" << screen_.rows
       << "; ";
  if (asked && report.col > 0) {
    line << "cursor reported at row " << report.row << ", column " << report.col;
  } else if (asked) {
    line << "cursor asked for, no answer in 100 ms (not asked again)";
  } else {
    line << "cursor not asked for: "
         << (screen_.cols == old_cols ? "the width is kept"
             : fresh                  ? "the line is to be drawn afresh anyway"
             : windowed               ? "a window onto a taller line, drawn from the top"
                                      : "an earlier resize's report did not come");
  }
  line << "; model: "
       << (fresh            ? "none needed (drawn afresh)"
           : windowed       ? "window, drawn again from its top"
           : report.col > 0 ? "chosen by the cursor's report"
                            : "the terminal rewraps, as most do")
       << "; the terminal's way with the cursor's line: "
       << (state_->cursor_line_on_resize == CursorLine::kRewrapped ? "rewraps"
           : state_->cursor_line_on_resize == CursorLine::kKept
               ? "keeps the cursor's line as it was"
               : "not known yet")
       << "; drawn again from " << screen_.restart_up << " rows up";
}

void Editor::Draw() {
  bool changed =
      unchanged_ < drawn_.size() || drawn_.size() != prompt_.size() + buffer_.text.size();
  if (!changed && !moved_ && !screen_.fresh) return;
  drawn_.assign(prompt_);
  drawn_ += buffer_.text;
  AskWidths(screen_.fresh ? 0 : std::min(unchanged_, drawn_.size()));
  std::string out;
  Redraw(drawn_, prompt_.size() + buffer_.cursor, std::min(unchanged_, drawn_.size()), &screen_,
         &out);
  FollowScrolling(&screen_);
  out_.Write(out);
  unchanged_ = drawn_.size();
  moved_ = false;
}

void Editor::LearnScreenRow(int row) {
  // Row |top| of the line is as many rows above the cursor as were drawn
  // between them, or where a fresh draw is to start from.
  int up = screen_.fresh ? screen_.restart_up : screen_.cursor_row - screen_.top;
  screen_.screen_row = std::max(row - up, 0);
  if (Tracing()) TraceLine() << "editor: the line starts on screen row " << screen_.screen_row;
}

bool Editor::LocateLine() {
  if (screen_.screen_row >= 0 || screen_.fresh || screen_.windowed ||
      screen_.bottom == screen_.top || state_->resize_unanswered)
    return false;
  std::string typed;
  CursorReport report = AskCursorPosition(in_, out_, &state_->widths, &typed);
  // A terminal that does not answer is asked nothing more, at resizes
  // neither.
  state_->resize_unanswered = report.col == 0;
  if (report.col > 0) LearnScreenRow(report.row - 1);
  TakeTyped(typed);
  return true;
}

void Editor::AskWidths(size_t from) {
  std::vector<std::string> clusters = state_->widths.ToMeasure(drawn_, from);
  if (clusters.empty()) return;
  std::string typed;
  WidthProbe probe = MeasureWidths(in_, out_, clusters, screen_.cols, &state_->widths, &typed);
  if (!probe.asked) return;  // none fits on a row
  // The clusters were written on the cursor's row, where it was drawn.
  if (probe.row > 0) LearnScreenRow(probe.row - 1);
  if (probe.cluster_mode_available) {
    // Drawn whole from now on: what was measured without it no longer
    // holds.
    raw_.KeepClustersWhole();
    state_->widths.cluster_mode = TerminalWidths::ClusterMode::kTurnedOn;
    state_->widths.Forget();
    if (Tracing()) Trace("width probe: clusters kept whole (mode 2027) turned on; asked again");
    MeasureWidths(in_, out_, state_->widths.ToMeasure(drawn_, 0), screen_.cols, &state_->widths,
                  &typed);
  }
  // The probes were drawn over the cursor's row: all is drawn again.
  ForgetDrawn(&screen_);
  unchanged_ = 0;
  TakeTyped(typed);
}

void Editor::TakeCooked() {
  int queued = 0;
  if (!raw_.EnterWasLineFeed() || ioctl(in_, FIONREAD, &queued) != 0 || queued <= 0) return;
  std::string cooked(static_cast<size_t>(queued), '\0');
  ssize_t n = read(in_, cooked.data(), cooked.size());
  if (n <= 0) return;  // the loop finds the end, or the bytes, again
  cooked.resize(static_cast<size_t>(n));
  // Enter's CR came as LF there: an Enter, not Ctrl-J, which it cannot be
  // told from (and was taken as before).
  std::replace(cooked.begin(), cooked.end(), '\n', '\r');
  TakeTyped(cooked);
}

void Editor::TakeTyped(std::string_view typed) {
  std::vector<Key> keys;
  state_->decoder.Feed(typed, &keys);
  // Typed while the terminal answered: a burst of its own.
  state_->burst_goes_on = false;
  Keep(&keys, ++state_->bursts);
}

void Editor::SetText(std::string text) {
  size_t same = CommonPrefix(buffer_.text, text);
  buffer_.text = std::move(text);
  buffer_.cursor = buffer_.text.size();
  buffer_.killing = false;
  unchanged_ = std::min(unchanged_, prompt_.size() + same);
  moved_ = true;
}

std::vector<CandidateFeed*> Editor::Feeds() const {
  std::vector<CandidateFeed*> feeds;
  if (!suggestions_) return feeds;
  for (CandidateFeed* feed : {suggestions_->feed, suggestions_->ahead})
    if (feed && std::find(feeds.begin(), feeds.end(), feed) == feeds.end()) feeds.push_back(feed);
  return feeds;
}

bool Editor::AskForCandidates(bool tab) {
  CandidateFeed* feed = completion_.coming();
  if (!feed) return false;
  feed->Start();  // again, if an earlier wait gave up on it
  if (!completion_.coming()) return false;
  asked_ = tab ? Asked::kTab : Asked::kUp;
  asked_again_ = tab && last_was_tab_;
  asked_until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCandidateWaitMillis);
  return true;
}

void Editor::TakeCandidates() {
  for (CandidateFeed* feed : Feeds()) feed->Take();
  bool all_came = !completion_.coming();
  if (asked_ == Asked::kUp) {
    if (std::optional<std::string> entry = completion_.Step(true, buffer_.text)) {
      SetText(std::move(*entry));
      asked_ = Asked::kNothing;
    } else if (all_came) {
      asked_ = Asked::kNothing;  // there is none: the Up does nothing
    }
  } else if (asked_ == Asked::kTab && all_came) {
    asked_ = Asked::kNothing;
    Complete(asked_again_);
  }
}

void Editor::GiveUpAsking() {
  asked_ = Asked::kNothing;
  CandidateFeed* feed = completion_.coming();
  if (!feed) return;
  feed->Stop();
  if (Tracing())
    TraceLine() << "suggestions: none came within " << kCandidateWaitMillis
                << " ms of the key that asked: fetching them stopped; the next Up or Tab asks "
                   "again";
}

void Editor::Complete(bool again) {
  // Still coming: the Tab is answered once they are all there.
  if (AskForCandidates(true)) return;
  Completion::TabResult tab = completion_.Complete(buffer_.text, again);
  if (!tab.matched) return;
  if (tab.completed) {
    SetText(std::move(*tab.completed));
    return;
  }
  if (buffer_.cursor != buffer_.text.size()) {
    buffer_.cursor = buffer_.text.size();
    moved_ = true;
  }
  if (!tab.list.empty()) ListCandidates(tab.list);
}

void Editor::ListCandidates(const std::vector<std::string>& matches) {
  // Below the line, then the prompt and the line again under the list.
  std::string list = CandidateRow(matches, screen_.cols);
  size_t cursor = buffer_.cursor;
  MoveToEnd();
  out_.Write("\r\n" + list + "\r\n");
  above_adjacent_ = false;
  buffer_.cursor = cursor;
  screen_.screen_row = -1;
  DrawAfresh();
}

}  // namespace

bool WaitUntilSettled(AfterPrompt* work) {
  std::vector<struct pollfd> waits;
  for (;;) {
    if (work->Take().stop) return false;
    if (!work->Holds()) return true;
    waits.clear();
    work->AddWaits(&waits);
    // Nothing to wait on, or no way to wait: nothing more can come of it.
    if (waits.empty()) return true;
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return true;
  }
}

EditOutcome EditLine(int in, Output& out, const EditOptions& options, EditorState* state,
                     std::string* line) {
  Editor editor(in, out, options, state);
  return editor.Run(line);
}
