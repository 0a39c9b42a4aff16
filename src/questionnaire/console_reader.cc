#include "questionnaire/console_reader.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/trace.h"
#include "questionnaire/prompts.h"
#include "terminal/terminal.h"

ConsoleReader consoleReader{STDIN_FILENO};

namespace {

// One read() into |p| of at most |size| bytes. A descriptor set not to
// block has simply nothing yet: wait until it has.
ssize_t ReadSome(int fd, char* p, size_t size) {
  for (;;) {
    ssize_t n = read(fd, p, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return n;
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

bool ReadLine(ConsoleReader& reader, std::string* line) {
  line->clear();
  bool got_any = false;
  if (reader.start < reader.end) {
    got_any = true;
    const char* p = reader.buffer + reader.start;
    size_t available = reader.end - reader.start;
    if (const void* nl = memchr(p, '\n', available)) {
      size_t n = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
      line->assign(p, n);
      reader.start += n;
      return true;
    }
    line->assign(p, available);
  }
  reader.start = reader.end = 0;
  if (reader.ended) return got_any;
  // Read a buffer's worth at a time straight onto the end of the line, so a
  // long answer is copied once, not once into the buffer and again out of
  // it. What follows the line feed goes back into the buffer: never more is
  // read ahead than a buffer holds.
  for (;;) {
    size_t old_size = line->size();
    line->resize(old_size + sizeof reader.buffer);
    char* p = line->data() + old_size;
    ssize_t n = ReadSome(reader.fd, p, sizeof reader.buffer);
    if (n <= 0) {
      line->resize(old_size);
      reader.ended = true;
      return got_any;
    }
    got_any = true;
    size_t got = static_cast<size_t>(n);
    if (const void* nl = memchr(p, '\n', got)) {
      size_t used = static_cast<size_t>(static_cast<const char*>(nl) - p) + 1;
      memcpy(reader.buffer, p + used, got - used);
      reader.end = got - used;
      line->resize(old_size + used);
      return true;
    }
    line->resize(old_size + got);
  }
}

namespace {

// The prompt is shown: starts |*once|, if there is one, and reads a plain
// line once it lets an answer be taken.
bool StartAndRead(ConsoleReader& reader, AfterPrompt** once, std::string* line) {
  AfterPrompt* work = *once;
  AfterPrompt::StartOnce(once);
  if (work && !WaitUntilSettled(work)) {
    reader.ended = reader.stopped = true;
    line->clear();
    return false;
  }
  return ReadLine(reader, line);
}

}  // namespace

bool ReadAnswerLine(ConsoleReader& reader, Output& out, const EditOptions& answer,
                    std::string* line) {
  using Mode = ConsoleReader::Mode;
  std::string_view prompt = answer.prompt;
  if (reader.mode == Mode::kUndecided) {
    reader.mode = UseLineEditor(reader.fd, out.fd()) ? Mode::kEditor : Mode::kPlain;
    if (Tracing()) {
      TraceLine line;
      line << "answers read by "
           << (reader.mode == Mode::kEditor ? "the line editor" : "plain lines") << " (";
      for (const char* name : {"TERM", "LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(name);
        line << name << " ";
        if (value)
          line << Quoted{value} << ", ";
        else
          line << "unset, ";
      }
      line << "input " << (isatty(reader.fd) ? "a terminal" : "not a terminal") << ", output "
           << (isatty(out.fd()) ? "a terminal" : "not a terminal") << ")";
    }
  }
  if (reader.mode == Mode::kEditor && !reader.ended) {
    // The editor draws the prompt's last line itself; what comes before it
    // (the menu) is shown as it is.
    size_t last_line = prompt.rfind('\n') + 1;  // 0 when there is no line feed
    out.Write(prompt.substr(0, last_line));
    if (!reader.editor) reader.editor = std::make_unique<EditorState>();
    line->clear();
    EditOptions edit = answer;
    edit.prompt = prompt.substr(last_line);
    edit.start.above = prompt.substr(0, last_line);
    // The editor starts it once it has drawn the rest of the prompt.
    edit.once_drawn = &reader.once_prompted;
    EditOutcome edited = EditLine(reader.fd, out, edit, reader.editor.get(), line);
    switch (edited.result) {
      case EditResult::kAnswer: return true;
      case EditResult::kEnd: reader.ended = true; return !line->empty();
      case EditResult::kInterrupted:
        reader.ended = true;
        reader.interrupted_by = edited.signal;
        return false;
      case EditResult::kStopped: reader.ended = reader.stopped = true; return false;
      case EditResult::kUnavailable:
        // The terminal would not be set up: plain lines from here on.
        reader.mode = Mode::kPlain;
        out.Write(prompt.substr(last_line));
        return StartAndRead(reader, &reader.once_prompted, line);
    }
  }
  out.Write(prompt);
  bool got = StartAndRead(reader, &reader.once_prompted, line);
  // Plain lines at a terminal: the terminal sends an escape sequence for
  // ↑, ← and the like, which only the editor understands; here they would
  // become part of the answer (ESC [ A in a scope). The answer is asked for
  // again instead, with a line that says why. On a pipe the bytes are
  // taken as they come, as always.
  while (got && line->find('\x1b') != std::string::npos && isatty(reader.fd)) {
    if (Tracing())
      TraceLine() << "plain lines at a terminal: an answer of " << line->size()
                  << " bytes held an escape sequence: asked for again";
    out.Write("\n");
    out.Write(kEscapeRefused);
    out.Write(prompt);
    got = ReadLine(reader, line);
  }
  return got;
}
