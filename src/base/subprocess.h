#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/failure.h"

// A child process that this process started and must reap. Whoever owns it
// waits for it: if it is still running when the owner goes (a way out that
// did not wait), it is asked to end with SIGTERM and then waited for, so no
// child is ever left behind unreaped or running on its own.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends |sig| to the child (to it alone, not to its process group).
  void Signal(int sig);
  // Reaps the child if it has ended. Returns true, with its wait status in
  // |status|, once it has; false while it still runs (or blocks until it
  // ends, if |block|).
  bool Reap(int* status, bool block);

 private:
  friend MaybeFailure SpawnChild(const std::string&, const std::vector<std::string>&, int, bool,
                                 const sigset_t&, Child*);
  pid_t pid_ = -1;
};

// Starts |program| with |argv| (argument zero included) and this process's
// environment. Its standard input is the null device; its standard output is
// |output_fd|, and so is its standard error if |errors_too| (else the null
// device). It gets no other descriptor, whatever this process has open, and
// runs with the signal mask |mask|.
MaybeFailure SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                        int output_fd, bool errors_too, const sigset_t& mask, Child* child);

// Creates a pipe, both ends close-on-exec; the read end does not block.
MaybeFailure OpenPipe(const std::string& for_program, int* read_end, int* write_end);
