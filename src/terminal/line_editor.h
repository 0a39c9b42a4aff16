#pragma once

#include <poll.h>
#include <signal.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"
#include "terminal/completion.h"
#include "terminal/key_decoder.h"
#include "terminal/pasted_text.h"
#include "terminal/screen.h"
#include "terminal/terminal_widths.h"

// What one answer starts from, besides the suggestions.
struct AnswerStart {
  // The line's text at the start, the cursor at its end (an amendment's
  // answer from the commit it amends).
  std::string_view text = {};
  // What the first Ups show, before any candidate (the answers of the
  // messages git refused before, the newest first).
  std::vector<std::string_view> recalled = {};
  // What was written on the rows just above the prompt's line, from the
  // first column, right before the editing starts (the menu): taken back
  // with the line when work beside the editing asks for it.
  std::string_view above = {};
  // Drawn dim after the prompt while nothing is typed, gone at the first
  // key: which keys make a line break in this answer. The second is for a
  // terminal that reports Shift-Enter (and was asked to); empty: none.
  std::string_view line_break_hint = {};
  std::string_view shift_enter_hint = {};
};

// What work beside the editing has to say once something it waits on is
// ready.
struct BesideNews {
  // The answer cannot be taken at all (git said that no commit can be made
  // here): what was shown for it, the rows above included, is taken back,
  // the keys typed meanwhile are dropped, and the editing ends (kStopped).
  bool stop = false;
  // Shown above the rows above the prompt, which are written again after
  // it, the line drawn afresh below them. Each of its lines ends in a line
  // feed.
  std::string before;
  // What the first Ups at this answer show from now on, if not empty.
  std::vector<std::string> recalled;
};

// Work that goes on beside the editing (asking git something): started
// once the prompt is on the screen, so that it never delays it, and waited
// on with the keys, in this answer and the next, for as long as it waits on
// anything.
class AfterPrompt {
 public:
  // The prompt is on the screen: the work starts.
  virtual void Start() = 0;

  // Whether the answer waits for its news: until then the keys typed are
  // read and kept, not used.
  virtual bool Holds() const { return false; }
  // What it waits on now (a child's pipe and the end of the child), each
  // for POLLIN, appended to |fds|; nothing once it waits on nothing.
  virtual void AddWaits(std::vector<struct pollfd>* fds) const { (void)fds; }
  // Something it waits on is ready: takes that in without blocking, and
  // says what it means for the answer.
  virtual BesideNews Take() { return {}; }

  // Starts |*once|, if there is one, and forgets it: it starts once.
  static void StartOnce(AfterPrompt** once) {
    AfterPrompt* work = *once;
    *once = nullptr;
    if (work) work->Start();
  }

 protected:
  ~AfterPrompt() = default;
};

// Waits, without a terminal, until |work| no longer holds the answer back.
// False if its news is that the answer cannot be taken at all.
bool WaitUntilSettled(AfterPrompt* work);

// A key decoded, and which burst of input it came in: the bytes of one
// read from the terminal (or of several, where each but the last filled the
// buffer), numbered from 1.
struct TypedKey {
  Key key;
  unsigned burst;
};

// Whether the terminal was asked for the kitty keyboard protocol, and said.
enum class KittyKeys { kNotAsked, kAbsent, kPresent };

// What the editor keeps from one answer to the next, for as long as the
// dialogue lasts.
struct EditorState {
  KeyDecoder decoder;
  // Keys decoded but not used yet: typed or pasted ahead of a later question.
  std::deque<TypedKey> keys;
  // The last burst numbered, and whether the read that brought it filled
  // the buffer (the next read is then more of it).
  unsigned bursts = 0;
  bool burst_goes_on = false;
  // Asked at the first answer that takes line breaks, where Shift-Enter
  // would make one.
  KittyKeys kitty_keys = KittyKeys::kNotAsked;
  // What was killed last, for Ctrl-Y in a later answer too.
  std::string killed;
  // Started (EditOptions::once_drawn), and waited on with the keys, in
  // this answer and the next (null: nothing).
  AfterPrompt* beside = nullptr;
  // How wide the terminal draws what terminals disagree on, as far as it
  // was asked.
  TerminalWidths widths;
  // How the terminal takes a resize, as far as the cursor reports after
  // resizes told; none is asked for again once one did not come.
  CursorLine cursor_line_on_resize = CursorLine::kUnknown;
  bool resize_unanswered = false;
  // The terminal was asked which kind it is (at the first resize that
  // asked for the cursor while its way was not known).
  bool kind_asked = false;
};

enum class EditResult {
  kAnswer,       // Enter was pressed
  kEnd,          // the input ended: Ctrl-D on an empty line, or the terminal went away
  kInterrupted,  // SIGINT, SIGQUIT, SIGTERM or SIGHUP came: the caller ends the run by it
  kUnavailable,  // the terminal could not be set up; nothing was printed or read
  kStopped,      // work beside it said the answer cannot be taken (BesideNews::stop)
};

struct EditOutcome {
  EditResult result;
  int signal = 0;  // for kInterrupted: which one
};

// How one answer is edited: everything the editor is told of it besides
// the terminal and what it keeps from one answer to the next. Terminal
// settings only; what a question means is its caller's.
struct EditOptions {
  // Drawn before the line: one line, no line feed.
  std::string_view prompt = {};
  // What Tab, and Up and Down where they are a history, offer (null:
  // nothing; a Tab is then part of the answer).
  const Suggestions* suggestions = nullptr;
  // What the line breaks of a bracketed paste become. Where they are kept
  // (kLineFeed), Alt-Enter inserts one; elsewhere it does nothing.
  PastedLineBreaks breaks = PastedLineBreaks::kSpace;
  // The line's text at the start, what Up shows first, the rows above.
  AnswerStart start = {};
  // Work to start once the prompt is drawn, then wait on with the keys as
  // EditorState::beside: *once_drawn is taken (set to null) when it starts,
  // so that it starts once, here or, should the editor be unavailable,
  // wherever the caller reads the answer instead. Null, or pointing at
  // null: nothing.
  AfterPrompt** once_drawn = nullptr;
};

// Edits one answer on the terminal |in| (keys) and |out| (display), after
// |options.prompt|. The terminal's modes are the editor's
// only while it runs; they are put back on every way out. A signal that
// ends a run (SIGINT, SIGQUIT, SIGTERM, SIGHUP) ends the editing at once,
// the text left on the screen and the cursor on a new row, and is handed
// back: ending the process by it is the caller's to do. Ctrl-Z suspends it;
// once continued in the foreground it draws the line again, the cursor where
// it was (continued in the background, it waits for the next signal without
// touching the terminal).
//
// A bracketed paste is inserted whole, its line breaks made what
// |options.breaks| says; Enter typed after it ends the answer. Where pasted line breaks are
// kept (kLineFeed), Alt-Enter, Shift-Enter (where the terminal reports it)
// and Ctrl-J insert one; elsewhere Ctrl-J is Enter and the others do
// nothing. There too, a burst of input (one read) that holds more than one
// line with text in it for this answer is a paste that came unbracketed:
// its Enters are line breaks, and the answer waits for an Enter of its own.
// Lines typed ahead one by one, or Enters alone, stay separate answers.
//
// At the first answer that keeps line breaks the terminal is asked whether
// it speaks the kitty keyboard protocol (CSI ? u, then CSI c, which every
// terminal answers); where it does, that protocol's first level is pushed
// while such an answer is edited (so that Shift-Enter is told from Enter)
// and popped on every way out, and Ctrl keys that come in its form are
// taken as the terminal driver would take them (Ctrl-C a SIGINT to the
// process group).
//
// The line starts as |options.start| says; Up shows its recalled text first.
//
// Work beside it (state->beside, or *options.once_drawn once started) is
// waited on with the keys; while it holds the answer back, keys are kept
// for later, and its news is acted on as BesideNews says.
//
// |line| gets exactly the bytes of the answer: kAnswer's, or for kEnd and
// kInterrupted what had been typed by then.
EditOutcome EditLine(int in, Output& out, const EditOptions& options, EditorState* state,
                     std::string* line);
