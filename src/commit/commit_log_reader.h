#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/failure.h"

// One commit as `git rev-list --format=%B%x00` lists it, kept only as far
// as the layout check looks: the id, and the message up to the end of its
// second line. What follows is dropped as it is read, so that a push of a
// hundred thousand commits, or one message of megabytes, costs no more
// memory than its longest header.
struct LoggedCommit {
  std::string id;
  std::string message_start;
};

// Takes that output piece by piece, as it comes through the pipe, and hands
// each commit on as soon as its entry is complete: "commit ID\n", the
// message (git stops it at a NUL byte it may hold, so the NUL that the
// format adds always ends it), "\0\n".
class CommitLogReader {
 public:
  using Take = std::function<void(const LoggedCommit&)>;
  explicit CommitLogReader(Take take) : take_(std::move(take)) {}

  // A failure if |bytes| are not what rev-list prints; nothing is taken
  // after one.
  MaybeFailure Feed(std::string_view bytes);
  // The output has ended: a failure if it ended inside an entry.
  MaybeFailure Finish() const;
  // How many commits were handed on.
  size_t count() const { return count_; }

 private:
  enum class State { kIdLine, kMessage, kMessageRest, kEntryEnd, kBroken };
  MaybeFailure Broken(std::string_view why);

  Take take_;
  State state_ = State::kIdLine;
  std::string id_line_;
  LoggedCommit commit_;
  int line_feeds_ = 0;  // in the message so far
  size_t count_ = 0;
};
