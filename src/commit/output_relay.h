#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

#include "base/white_space.h"
#include "commit/terminal_safe_text.h"

// The line that stands where the middle of very long output of git's was
// left out, the number of bytes left out between the two parts.
inline constexpr std::string_view kOutputCutBefore = "…… git 的输出过长, 此处略去 ";
inline constexpr std::string_view kOutputCutAfter = " 字节 ……\n";

// git's output on its way to the user, trimmed as it comes (white space at
// both ends of the whole output dropped, then one line feed), in memory
// that does not grow with it. The first |head| bytes are shown as they
// come, as a person watches hooks run; of what follows, only the end is
// kept, to be shown when git has ended, after a line that counts the bytes
// left out. Output no longer than the head and twice the tail is shown
// whole, byte for byte.
class OutputRelay {
 public:
  struct Limits {
    size_t head = size_t{4} << 20;
    size_t tail = size_t{256} << 10;
    // Bytes waiting for a slow reader at most: beyond them, git's pipe is
    // left unread and git waits instead.
    size_t waiting = size_t{64} << 10;
  };
  OutputRelay() : OutputRelay(Limits{}) {}
  // |for_terminal|: the output goes to a terminal, and is made safe for
  // one as it comes (see TerminalSafeText); the limits count what is shown.
  explicit OutputRelay(Limits limits, bool for_terminal = false)
      : limits_(limits), for_terminal_(for_terminal) {}

  // How many bytes of git's output it takes now: 0 while too much waits to
  // be written.
  size_t Room() const;
  // Takes the next bytes of git's output.
  void Add(std::string_view bytes);

  // What can be written now, and that the first |n| bytes of it were.
  std::string_view Ready() const {
    return std::string_view(shown_).substr(written_, ready_ - written_);
  }
  void Consume(size_t n);

  // The reader has gone: the rest of git's output is taken and dropped.
  void Drop();

  // How many bytes of the output it keeps in memory now.
  size_t kept() const { return shown_.size() + tail_.size() + before_run_.size(); }

  // git has ended (|exited|: by exiting). Returns all that is still to be
  // shown, the line feed that ends the output included. A git that was
  // killed and said nothing leaves nothing, not even the line feed.
  std::string Finish(bool exited);

 private:
  void AddShown(std::string_view bytes);
  std::string FinishShown(bool exited);
  void AddToTail(std::string_view bytes);
  // Makes ready what of |shown_| is certain to be kept, as far as the head
  // reaches; from the end of the line that ends the head, the rest goes to
  // the tail.
  void Release();

  Limits limits_;
  bool for_terminal_;
  TerminalSafeText safe_;
  std::string safe_bytes_;  // the last bytes taken, made safe
  StreamTrimmer trimmer_;
  // The head, from the first byte not yet written: [0, written_) has been
  // written, [written_, ready_) can be, the rest is held back by the trimmer.
  std::string shown_;
  size_t written_ = 0;
  size_t ready_ = 0;
  size_t shown_base_ = 0;  // where |shown_| begins in the trimmed output
  bool in_tail_ = false;
  bool gone_ = false;
  bool head_ends_line_ = true;  // whether the last byte made ready was a line feed
  // Past the head: the last bytes, between |tail| and twice as many once
  // more have come, and how many have come in all. A run of white space
  // that may end the output must not push out the tail before it: the
  // bytes before such a run are kept aside until more text follows it.
  std::string tail_;
  size_t tail_total_ = 0;
  std::string before_run_;
  size_t run_start_ = static_cast<size_t>(-1);  // where the run |before_run_| precedes begins
};
