#pragma once

#include <stddef.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/output.h"
#include "terminal/line_editor.h"

// A buffered reader over one descriptor, shared by every question so that
// lines typed ahead or piped in all at once are handed out one per question
// and none is lost between them. At a terminal it reads through the line
// editor instead, which keeps what was typed ahead in the same way.
struct ConsoleReader {
  int fd;
  size_t start = 0;  // first unread byte in buffer
  size_t end = 0;    // one past the last filled byte
  // The input has ended, and that is final: later questions do not wait for
  // more (a terminal would otherwise give a new end for every Ctrl-D).
  bool ended = false;
  // The signal that ended the input at a question (SIGINT, say), or 0. The
  // run is over: whoever asked ends the process by it.
  int interrupted_by = 0;
  // Work beside the dialogue ended it before an answer was taken (git said
  // no commit can be made here): the run is over, and that work says why.
  bool stopped = false;
  char buffer[4096] = {};
  // Chosen at the first answer: the line editor, or plain lines.
  enum class Mode { kUndecided, kPlain, kEditor } mode = Mode::kUndecided;
  // The editor's keys typed ahead and its kill ring, once it is used; they
  // belong to this terminal.
  std::unique_ptr<EditorState> editor = nullptr;
  // Started once the next prompt is shown (null: nothing).
  AfterPrompt* once_prompted = nullptr;
};

// The reader over standard input. It needs no code to set up, so it exists
// before main runs and lives as long as the process.
extern ConsoleReader consoleReader;

// Reads up to and including the next line feed, or up to the end of the input
// when none comes, into |line| (which is replaced). A read error ends the line
// as the end of the input does, and the reader remembers the end. Lines have
// no length limit.
// Returns false only when the input was already at its end: nothing was read.
bool ReadLine(ConsoleReader& reader, std::string* line);

// Shows |answer.prompt| on |out| and reads one answer into |line|. When
// the reader and |out| are a terminal that allows it, the answer is edited
// in the line editor as |answer| says (the prompt may have rows before its
// last line: those are shown as they are, the editor draws the last); the
// reader fills in the rows above and the work it starts
// (answer.start.above and answer.once_drawn are its own). Otherwise this is
// ReadLine after the prompt, byte for byte (the rest of |answer| is the
// editor's alone). Work started once the prompt is shown that holds the
// answer back is waited for before any line is read.
// Returns false when the input was already at its end, when a signal ended
// it (reader.interrupted_by), or when that work did (reader.stopped).
bool ReadAnswerLine(ConsoleReader& reader, Output& out, const EditOptions& answer,
                    std::string* line);
