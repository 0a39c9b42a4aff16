/*
 * Runs the real git by wrapping Subprocess behind the GitProcess interface. SystemGitRunner builds
 * a SystemGitProcess, starts it with the caller's arguments, and hands it over only once the start
 * has succeeded. Every virtual call on a SystemGitProcess forwards unchanged to the Subprocess it
 * owns. AddWaits gathers the descriptors that are still open for poll(). SystemGit hands out one
 * runner that lasts for the whole process.
 */
#include "base/git_runner.h"

namespace {

// git as a child process: Subprocess, which traces its command line and
// its end, with nothing added.
class SystemGitProcess final : public GitProcess {
 public:
  // Only the name "git" is passed, and Subprocess finds it. Start must succeed before the other
  // calls mean anything.
  MaybeFailure Start(const std::vector<std::string>& args, Subprocess::Errors errors) {
    return child_.Start("git", args, errors);
  }

  int output_fd() const override { return child_.output_fd(); }
  int errors_fd() const override { return child_.errors_fd(); }
  int exit_fd() const override { return child_.exit_fd(); }
  MaybeFailure ReadAvailable(std::string* output, size_t limit) override {
    return child_.ReadAvailable(output, limit);
  }
  MaybeFailure ReadLeftOver(std::string* output) override { return child_.ReadLeftOver(output); }
  MaybeFailure ReadAvailableErrors(std::string* errors) override {
    return child_.ReadAvailableErrors(errors);
  }
  MaybeFailure ReadLeftOverErrors(std::string* errors) override {
    return child_.ReadLeftOverErrors(errors);
  }
  MaybeFailure TryReap(bool* reaped) override { return child_.TryReap(reaped); }
  MaybeFailure Wait(std::optional<Clock::time_point> deadline, std::string* output, bool* ended,
                    std::string* errors) override {
    return child_.Wait(deadline, output, ended, errors);
  }
  void Signal(int sig) override { child_.Signal(sig); }
  void Stop(int sig) override { child_.Stop(sig); }
  bool running() const override { return child_.running(); }
  const ChildEnd& end() const override { return child_.end(); }
  const std::string& program() const override { return child_.program(); }

 private:
  Subprocess child_;
};

class SystemGitRunner final : public GitRunner {
 public:
  MaybeFailure Start(const std::vector<std::string>& args, Subprocess::Errors errors,
                     std::unique_ptr<GitProcess>* git) override {
    auto child = std::make_unique<SystemGitProcess>();
    // On failure the child is destroyed here, and |*git| is never assigned.
    if (MaybeFailure failure = child->Start(args, errors)) return failure;
    *git = std::move(child);
    return std::nullopt;
  }
};

}  // namespace

// Descriptors of -1 are skipped. For example, with output at its end (-1), errors 5 and exit 7,
// two entries are appended, each with revents 0.
void GitProcess::AddWaits(std::vector<struct pollfd>* fds) const {
  for (int fd : {output_fd(), errors_fd(), exit_fd()})
    if (fd >= 0) fds->push_back({fd, POLLIN, 0});
}

GitRunner& SystemGit() {
  // No state, so nothing to destroy: a git owned by a static object can
  // still be ended while the process exits.
  static SystemGitRunner runner;
  return runner;
}
