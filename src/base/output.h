#pragma once

#include <string_view>

#include "base/failure.h"

// A descriptor the program writes its own text to (prompts, git's output).
// A write that fails does not stop the run, which still has a commit to
// make; the first failure is kept, to be reported once when the run ends.
// A reader that has gone away (EPIPE) is no failure to report: SIGPIPE
// says that.
class Output {
 public:
  explicit constexpr Output(int fd) : fd_(fd) {}

  int fd() const { return fd_; }

  // Writes all of |text| (see WriteAll); false if it did not all go out.
  bool Write(std::string_view text);
  // A write to fd() made elsewhere failed with |error| (errno's value).
  void NoteFailure(int error);

  // The first failure noted, if any, in words: "write PATH: reason".
  MaybeFailure failure() const;

 private:
  int fd_;
  int error_ = 0;
};

// Standard output: where the dialogue and git's output go unless told
// otherwise. It needs no code to set up, so it exists before main runs.
extern constinit Output standardOutput;
