#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/subprocess.h"

// The one way git is run. Every part that asks git something (the
// repository check, the staged check, the reads, the commit, the scope
// history) starts it through a GitRunner, so each can be tested against a
// scripted git (FakeGitRunner) without a process, and none but the real
// runner knows that git is a process found on PATH.
//
// It lives in base because both of its kinds of users sit above base on
// separate branches: the questionnaire (the scope history) does not link
// commit, and commit does not link the terminal.

// One git started through a GitRunner: what Subprocess offers its owner,
// for git alone. Whoever owns it waits for it; one still running when its
// owner goes is ended and reaped (see Subprocess).
class GitProcess {
 public:
  using Clock = Subprocess::Clock;
  virtual ~GitProcess() = default;

  // For poll(), each for POLLIN; -1 where there is nothing to wait on (a
  // pipe at its end, a child reaped, or a scripted git).
  virtual int output_fd() const = 0;
  virtual int errors_fd() const = 0;
  virtual int exit_fd() const = 0;
  // Appends those that are valid to |fds|.
  void AddWaits(std::vector<struct pollfd>* fds) const;

  // As Subprocess's methods of the same names.
  virtual MaybeFailure ReadAvailable(std::string* output, size_t limit = 0) = 0;
  virtual MaybeFailure ReadLeftOver(std::string* output) = 0;
  virtual MaybeFailure ReadAvailableErrors(std::string* errors) = 0;
  virtual MaybeFailure ReadLeftOverErrors(std::string* errors) = 0;
  virtual MaybeFailure TryReap(bool* reaped) = 0;
  virtual MaybeFailure Wait(std::optional<Clock::time_point> deadline, std::string* output,
                            bool* ended, std::string* errors = nullptr) = 0;
  virtual void Signal(int sig) = 0;
  virtual void Stop(int sig) = 0;
  virtual bool running() const = 0;
  virtual const ChildEnd& end() const = 0;
  // How git was found, for messages ("/usr/bin/git").
  virtual const std::string& program() const = 0;
};

class GitRunner {
 public:
  // Starts `git ARGS...`, its standard error where |errors| says. On
  // success |*git| is the running git; a git that cannot be found or
  // started is the failure, and |*git| is left empty.
  virtual MaybeFailure Start(const std::vector<std::string>& args, Subprocess::Errors errors,
                             std::unique_ptr<GitProcess>* git) = 0;

 protected:
  ~GitRunner() = default;
};

// The real git: found on PATH and run as Subprocess runs any program
// (input from the null device, no descriptor but 0 to 2, traced when the
// trace is on). It lives as long as the process.
GitRunner& SystemGit();
