#pragma once

// A scripted git for unit tests: each run that is expected is a row (the
// arguments, then what git gives and how it ends, or that it is still
// running), and a run that was not expected fails to start and is noted.
// What a git still running gives later, and how it ends, the test says
// through the run's record while the code under test goes on.

#include <signal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/git_runner.h"

struct FakeGitReply {
  std::string out;
  std::string err;
  // Nothing: still running, until the test ends it (FakeGitRunner::Run).
  std::optional<ChildEnd> end = ChildEnd{true, 0};
  // Set: git could not be started, with these words.
  std::optional<std::string> start_failure;
};

inline FakeGitReply Exits(int code, std::string out = "", std::string err = "") {
  return {std::move(out), std::move(err), ChildEnd{true, code}, std::nullopt};
}
inline FakeGitReply StillRunning(std::string out = "", std::string err = "") {
  return {std::move(out), std::move(err), std::nullopt, std::nullopt};
}
inline FakeGitReply CannotStart(std::string words) {
  return {"", "", std::nullopt, std::move(words)};
}

class FakeGitRunner final : public GitRunner {
 public:
  // One git started: what it still has to give (not yet read), and how it
  // has ended, if it has.
  struct Run {
    std::vector<std::string> args;
    Subprocess::Errors errors = Subprocess::Errors::kDiscarded;
    std::string out, err;
    std::optional<ChildEnd> end;
    int stopped_by = 0;        // the signal Stop ended it with
    std::vector<int> signals;  // those Signal sent
    bool owner_gone = false;   // its owner let go of it

    void Give(std::string_view more_out, std::string_view more_err = "") {
      out += more_out;
      err += more_err;
    }
    void Exit(int code) { end = ChildEnd{true, code}; }
  };

  void Expect(std::vector<std::string> args, FakeGitReply reply) {
    expected_.push_back({std::move(args), std::move(reply), false});
  }

  // Every git started, in order.
  const std::vector<std::shared_ptr<Run>>& runs() const { return runs_; }
  Run& last() { return *runs_.back(); }
  // The command lines of those that were not expected.
  const std::vector<std::string>& unexpected() const { return unexpected_; }
  // Expected runs that were never started.
  std::vector<std::string> unstarted() const {
    std::vector<std::string> left;
    for (const Expected& e : expected_)
      if (!e.taken) left.push_back(Joined(e.args));
    return left;
  }

  MaybeFailure Start(const std::vector<std::string>& args, Subprocess::Errors errors,
                     std::unique_ptr<GitProcess>* git) override {
    for (Expected& e : expected_) {
      if (e.taken || e.args != args) continue;
      e.taken = true;
      if (e.reply.start_failure) return Failure{*e.reply.start_failure};
      auto run = std::make_shared<Run>();
      run->args = args;
      run->errors = errors;
      run->out = e.reply.out;
      run->err = e.reply.err;
      run->end = e.reply.end;
      runs_.push_back(run);
      *git = std::make_unique<Process>(run);
      return std::nullopt;
    }
    unexpected_.push_back(Joined(args));
    return Failure{"git: not expected: " + Joined(args)};
  }

 private:
  struct Expected {
    std::vector<std::string> args;
    FakeGitReply reply;
    bool taken;
  };

  static std::string Joined(const std::vector<std::string>& args) {
    std::string line = "git";
    for (const std::string& arg : args) line += " " + arg;
    return line;
  }

  // What the code under test holds. It never waits: a Wait that would have
  // to (no end scripted) returns at once, as at its deadline, or fails
  // when it has none, so that a test never hangs.
  class Process final : public GitProcess {
   public:
    explicit Process(std::shared_ptr<Run> run) : run_(std::move(run)) {}
    ~Process() override {
      if (!reaped_) Stop(SIGTERM);
      run_->owner_gone = true;
    }

    int output_fd() const override { return -1; }
    int errors_fd() const override { return -1; }
    int exit_fd() const override { return -1; }
    MaybeFailure ReadAvailable(std::string* output, size_t limit) override {
      Move(&run_->out, output, limit);
      return std::nullopt;
    }
    MaybeFailure ReadLeftOver(std::string* output) override { return ReadAvailable(output, 0); }
    MaybeFailure ReadAvailableErrors(std::string* errors) override {
      Move(&run_->err, errors, 0);
      return std::nullopt;
    }
    MaybeFailure ReadLeftOverErrors(std::string* errors) override {
      return ReadAvailableErrors(errors);
    }
    MaybeFailure TryReap(bool* reaped) override {
      *reaped = run_->end.has_value();
      if (*reaped) {
        end_ = *run_->end;
        reaped_ = true;
      }
      return std::nullopt;
    }
    MaybeFailure Wait(std::optional<Clock::time_point> deadline, std::string* output, bool* ended,
                      std::string* errors) override {
      (void)ReadAvailable(output, 0);
      if (errors) (void)ReadAvailableErrors(errors);
      (void)TryReap(ended);
      if (!*ended && !deadline) return Failure{"fake git: waited for with no end scripted"};
      return std::nullopt;
    }
    void Signal(int sig) override { run_->signals.push_back(sig); }
    void Stop(int sig) override {
      if (!run_->end) {
        run_->end = ChildEnd{false, sig};
        run_->stopped_by = sig;
      }
      end_ = *run_->end;
      reaped_ = true;
    }
    bool running() const override { return !reaped_; }
    const ChildEnd& end() const override { return end_; }
    const std::string& program() const override { return program_; }

   private:
    static void Move(std::string* from, std::string* to, size_t limit) {
      size_t n = limit == 0 ? from->size() : std::min(limit, from->size());
      to->append(*from, 0, n);
      from->erase(0, n);
    }

    std::shared_ptr<Run> run_;
    ChildEnd end_;
    bool reaped_ = false;
    std::string program_ = "/usr/bin/git";
  };

  std::vector<Expected> expected_;
  std::vector<std::shared_ptr<Run>> runs_;
  std::vector<std::string> unexpected_;
};
