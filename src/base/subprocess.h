#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/unique_fd.h"

// How a child process ended.
struct ChildEnd {
  bool exited = false;  // true: exit(|code|); false: killed by signal |code|
  int code = 0;

  bool succeeded() const { return exited && code == 0; }
};

// One child process: its pid, the read end of the pipe that its standard
// output (and standard error, if asked) goes into, and how it ended. The
// only place a program is started and a wait status is decoded, and so the
// one place where every child's command line and end are traced.
//
// Whoever owns it waits for it. If it is still running when the owner goes
// (a way out that did not wait), it is asked to end with SIGTERM and then
// waited for, so no child is ever left behind unreaped or running on its own.
class Subprocess {
 public:
  using Clock = std::chrono::steady_clock;
  // Where standard error goes: into the output's pipe, to the null device,
  // or into a pipe of its own (errors_fd()), read apart from the output.
  enum class Errors { kWithOutput, kDiscarded, kApart };

  Subprocess() = default;
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // Starts |name|, found in PATH by FindProgram's rules, with |args| after
  // argument zero (which is |name|) and this process's environment, in the
  // current directory. Its standard input is the null device; it gets no
  // descriptor but 0 to 2, whatever this process has open, and runs with
  // the signal mask SignalCatcher::MaskForChildren() gives: never with the
  // signals an active catcher holds blocked.
  MaybeFailure Start(const std::string& name, const std::vector<std::string>& args, Errors errors);

  // The pipe's read end (it does not block); invalid once it has reached
  // its end or been closed.
  int output_fd() const { return output_.get(); }
  // The same for standard error, with Errors::kApart; invalid otherwise.
  int errors_fd() const { return errors_.get(); }
  // How the end of the child is told. Through a pidfd where the kernel
  // has them (Linux 5.3 and later); else through SIGCHLD, which comes for
  // any child of this process.
  enum class ExitNotice { kPidfd, kChildSignal };
  ExitNotice exit_notice() const { return exit_notice_; }
  // For poll(): readable once the child has ended, or (kChildSignal) once
  // it may have; TryReap() tells, and until it is called the descriptor
  // stays readable. -1 once the child is reaped.
  int exit_fd() const { return exit_.get(); }
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& program() const { return program_; }

  // Appends what the pipe holds now to |output|, at most |limit| bytes more
  // (0: no limit), without waiting. At the pipe's end, or on a read error,
  // the pipe is closed; the error is returned once, and reading stops.
  MaybeFailure ReadAvailable(std::string* output, size_t limit = 0);
  // Once the child has ended: appends what the pipe holds already, and
  // closes it. A process the child left behind may hold the pipe open for
  // ever, so nothing more is waited for, and no more is taken than the
  // pipe can hold.
  MaybeFailure ReadLeftOver(std::string* output);
  // Closes the pipe without reading the rest.
  void CloseOutput() { output_.Close(); }
  // ReadAvailable and ReadLeftOver for standard error's pipe of its own.
  MaybeFailure ReadAvailableErrors(std::string* errors, size_t limit = 0);
  MaybeFailure ReadLeftOverErrors(std::string* errors);

  // Reaps the child if it has ended, without waiting. Returns true once it
  // has, with end() telling how; a wait status that cannot be had (the
  // child was reaped elsewhere) is a failure, never a success.
  MaybeFailure TryReap(bool* reaped) { return Reap(false, reaped); }
  // Reads the output to its end and waits for the child to end, until
  // |deadline| if there is one. |ended| says whether both happened in time.
  // Standard error read apart goes into |errors| (dropped if it is null):
  // both pipes are read as they fill, so a child that writes much to one
  // never waits on the other.
  MaybeFailure Wait(std::optional<Clock::time_point> deadline, std::string* output, bool* ended,
                    std::string* errors = nullptr);
  // Sends |sig| to the child (to it alone, not to its process group).
  void Signal(int sig);
  // Ends the child with |sig| and reaps it, waiting as long as that takes.
  void Stop(int sig);

  // How the child ended, once reaped.
  const ChildEnd& end() const { return end_; }

 private:
  MaybeFailure Spawn(const std::string& name, const std::vector<std::string>& args, Errors errors);
  MaybeFailure WaitByChildSignal();
  void TraceStart(const std::string& name, const std::vector<std::string>& args, Errors errors,
                  const MaybeFailure& failure) const;
  void TraceEnd(std::string_view how, int code, std::string_view more = {}) const;
  MaybeFailure Reap(bool block, bool* reaped);
  MaybeFailure ReadPipe(UniqueFd* pipe, const char* what, std::string* into, size_t limit);
  MaybeFailure ReadPipeLeftOver(UniqueFd* pipe, const char* what, std::string* into);
  void Reaped();

  std::string program_;
  pid_t pid_ = -1;
  UniqueFd output_;
  UniqueFd errors_;  // with Errors::kApart
  ExitNotice exit_notice_ = ExitNotice::kPidfd;
  UniqueFd exit_;       // the child's pidfd, or the wake-up pipe's read end
  UniqueFd wake_;       // the wake-up pipe's write end, which SIGCHLD writes into
  int wake_slot_ = -1;  // its place in the handler's table
  ChildEnd end_;
  Clock::time_point started_;  // set only when the run is traced
};

// "PROGRAM: killed by signal N (description)".
std::string DescribeKilled(const std::string& program, int sig);
