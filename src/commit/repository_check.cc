#include "commit/repository_check.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "base/display_text.h"
#include "base/path.h"
#include "base/plain_text.h"
#include "base/subprocess.h"
#include "base/trace.h"
#include "base/white_space.h"
#include "commit/git_query.h"

namespace {

// |path| (as git printed it, relative to the directory it ran in) made
// absolute against |cwd|, without its "." steps; empty if it cannot be.
std::string AbsoluteAgainst(std::string_view path, std::string_view cwd) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  if (cwd.empty() || cwd.front() != '/') return "";
  std::string absolute(cwd);
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (step.empty() || step == ".") continue;
    absolute = JoinPath(absolute, step);
  }
  return absolute;
}

// A refusal in git's words |err|, with git's |status|.
void RefuseWith(int status, std::string_view err, RepositoryCheck* check) {
  check->status = status;
  std::string_view said = TrimSpace(err);
  check->said = said.empty() ? std::string() : std::string(said) + "\n";
}

struct GitRun {
  MaybeFailure failure;
  ChildEnd end;
  std::string out, err;
};

// Runs git with |args| to its end, its standard error read apart.
GitRun RunGit(GitRunner& runner, const std::vector<std::string>& args) {
  GitRun run;
  std::unique_ptr<GitProcess> git;
  run.failure = runner.Start(args, Subprocess::Errors::kApart, &git);
  if (run.failure) return run;
  bool ended = false;  // with no deadline, it has whenever Wait succeeds
  run.failure = git->Wait(std::nullopt, &run.out, &ended, &run.err);
  if (!run.failure && !git->end().exited)
    run.failure = Failure{DescribeKilled(git->program(), git->end().code)};
  run.end = git->end();
  return run;
}

std::string CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return "";
  std::string path(cwd);
  free(cwd);
  return path;
}

bool Exists(const std::string& git_dir, std::string_view name) {
  return access(JoinPath(git_dir, name).c_str(), F_OK) == 0;
}

void TraceVerdict(const RepositoryCheck& check, std::string_view out, std::string_view err) {
  if (!Tracing()) return;
  if (check.status != 0)
    TraceLine() << "repository check: refused before the first question, status " << check.status
                << "; said " << Quoted{check.said};
  else if (check.git_dir.empty())
    TraceLine() << "repository check: a commit can be made here, but git's answer names no git "
                   "directory for certain: no message is kept or offered here; git said "
                << Quoted{out} << ", on standard error " << Quoted{err};
  else
    TraceLine() << "repository check: a commit can be made here; git directory "
                << Quoted{check.git_dir} << "; git said " << Quoted{out};
}

}  // namespace

std::vector<std::string> RepositoryCheckArgs(bool amend) {
  std::vector<std::string> args = {"rev-parse", "--git-dir", "--show-toplevel",
                                   "--is-bare-repository"};
  if (amend) args.insert(args.end(), {"--verify", "-q", "HEAD"});
  return args;
}

RepositoryCheck ReadRepositoryAnswer(bool amend, int status, std::string_view out,
                                     std::string_view err, std::string_view cwd) {
  RepositoryCheck check;
  // 1 is --verify's alone: it found no HEAD. Anything else but 0 is git
  // refusing (outside a repository, or with no work tree from 2.25 on).
  bool no_head = amend && status == 1;
  if (status != 0 && !no_head) {
    RefuseWith(status, err, &check);
    return check;
  }
  // The git directory, the work tree if there is one, the bare flag, then
  // HEAD's name if asked for and found. A path that holds a line feed
  // makes more lines, and then nothing is taken from them: git decides
  // when the commit is tried.
  std::vector<std::string_view> lines = SplitLines(out);
  if (amend && !no_head && !lines.empty()) lines.pop_back();
  bool read = (lines.size() == 2 || lines.size() == 3) && !lines[0].empty() &&
              (lines.back() == "true" || lines.back() == "false");
  bool work_tree = read && lines.size() == 3;
  if (work_tree && (lines[1].empty() || lines[1][0] != '/')) read = work_tree = false;
  if (read && !work_tree) {
    // git before 2.25 prints no work tree where there is none, and goes on.
    check.status = 128;
    check.said = kNoWorkTree;
    check.no_work_tree = true;
    return check;
  }
  if (no_head) {
    // An unborn branch, as git commit --amend sees it.
    check.status = 128;
    check.said = kNothingToAmend;
    return check;
  }
  if (read) check.git_dir = AbsoluteAgainst(lines[0], cwd);
  return check;
}

GitDirectoryState ReadGitDirectoryState(const std::string& git_dir) {
  GitDirectoryState state;
  state.merge_head = Exists(git_dir, "MERGE_HEAD");
  state.cherry_pick_head = Exists(git_dir, "CHERRY_PICK_HEAD");
  // AUTO_MERGE: a newer git's merge left conflicts (a `stash pop`, say,
  // which leaves none of the others); the commit removes it.
  state.conflicts_possible = state.merge_head || state.cherry_pick_head ||
                             Exists(git_dir, "REVERT_HEAD") || Exists(git_dir, "rebase-merge") ||
                             Exists(git_dir, "rebase-apply") || Exists(git_dir, "AUTO_MERGE");
  if (access(git_dir.c_str(), W_OK) != 0) state.write_error = errno;
  return state;
}

void JudgeGitDirectory(bool amend, const GitDirectoryState& state, std::string_view unmerged,
                       RepositoryCheck* check) {
  if (check->status != 0) return;
  check->merging = state.merge_head;
  // In git commit's own order: the options first (to amend in the middle
  // of a merge or a cherry-pick), then the index (unmerged paths, then its
  // lock, which a git directory that cannot be written refuses).
  if (amend && (state.merge_head || state.cherry_pick_head)) {
    check->status = 128;
    check->said = state.merge_head ? kAmendInMerge : kAmendInCherryPick;
    return;
  }
  if (!TrimSpace(unmerged).empty()) {
    // A line for each path, as git commit gives them first: ls-files has
    // one for each of its stages, "MODE OBJECT STAGE\tPATH".
    std::string said;
    std::string_view last;
    for (std::string_view line : SplitLines(unmerged)) {
      size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      std::string_view path = line.substr(tab + 1);
      if (path == last) continue;
      said += "U\t" + SanitizeForDisplay(path) + "\n";
      last = path;
    }
    check->status = 128;
    check->said = said + std::string(kUnmergedPaths);
    return;
  }
  if (state.write_error) {
    check->status = 128;
    check->said = "fatal: Unable to create '" +
                  SanitizeForDisplay(JoinPath(check->git_dir, "index.lock")) +
                  "': " + strerror(state.write_error) + "\n";
  }
}

void FinishRepositoryCheck(bool amend, RepositoryCheck* check, GitRunner& git) {
  if (check->status != 0 || check->git_dir.empty()) return;
  GitDirectoryState state = ReadGitDirectoryState(check->git_dir);
  std::string unmerged;
  bool refused_for_amend = amend && (state.merge_head || state.cherry_pick_head);
  if (state.conflicts_possible && !refused_for_amend) {
    // A git that cannot say leaves it to the commit.
    GitRun run = RunGit(git, {"ls-files", "-u"});
    if (!run.failure && run.end.succeeded()) unmerged = std::move(run.out);
  }
  JudgeGitDirectory(amend, state, unmerged, check);
}

RepositoryCheck RepositoryVerdict(bool amend, const MaybeFailure& failure,
                                  const std::string& program, const ChildEnd& end,
                                  std::string_view out, std::string_view err) {
  RepositoryCheck check;
  std::string failed;
  if (failure)
    failed = failure->text;
  else if (!end.exited)
    failed = DescribeKilled(program, end.code);
  if (!failed.empty()) {
    check.status = 1;
    check.said = failed + "\n";
  } else {
    check = ReadRepositoryAnswer(amend, end.code, out, err, CurrentDirectory());
  }
  return check;
}

void CompleteRepositoryCheck(bool amend, RepositoryCheck* check, GitRunner& git) {
  if (check->no_work_tree) {
    // git commit's own words for it, which differ by version: any command
    // that needs a work tree says them, and diff-files changes nothing.
    GitRun words = RunGit(git, {"diff-files", "--quiet"});
    if (!words.failure && words.end.exited && words.end.code == 128 &&
        !TrimSpace(words.err).empty())
      RefuseWith(128, words.err, check);
    return;
  }
  FinishRepositoryCheck(amend, check, git);
}

void RepositoryQuestion::Start() {
  // Standard error apart: a refusal is git's message, shown as git commit
  // would have shown it, and anything else there (a trace) is no answer.
  if (MaybeFailure failure =
          runner_.Start(RepositoryCheckArgs(amend_), Subprocess::Errors::kApart, &git_))
    Answer(failure);
}

void RepositoryQuestion::AddWaits(std::vector<struct pollfd>* fds) const {
  if (!answered_ && git_) git_->AddWaits(fds);
}

bool RepositoryQuestion::Take() {
  if (answered_) return true;
  if (!git_) return false;  // not started yet
  for (MaybeFailure failure : {git_->ReadAvailable(&output_), git_->ReadAvailableErrors(&errors_)})
    if (failure && !read_failure_) read_failure_ = std::move(failure);
  bool ended = false;
  if (MaybeFailure reap = git_->TryReap(&ended)) {
    Answer(reap);
    return true;
  }
  if (!ended) return false;
  for (MaybeFailure failure : {git_->ReadLeftOver(&output_), git_->ReadLeftOverErrors(&errors_)})
    if (failure && !read_failure_) read_failure_ = std::move(failure);
  Answer(read_failure_);
  return true;
}

const RepositoryCheck& RepositoryQuestion::Wait() {
  if (!git_ && !answered_) Start();
  if (answered_) return answer_;
  bool ended = false;  // with no deadline, it has whenever Wait succeeds
  MaybeFailure failure = git_->Wait(std::nullopt, &output_, &ended, &errors_);
  Answer(failure ? failure : read_failure_);
  return answer_;
}

void RepositoryQuestion::Answer(const MaybeFailure& failure) {
  static const std::string kNotStarted;
  static const ChildEnd kNoEnd;
  answer_ = RepositoryVerdict(amend_, failure, git_ ? git_->program() : kNotStarted,
                              git_ ? git_->end() : kNoEnd, output_, errors_);
  // Rarely a second git (unmerged paths in a merge, an old git's words):
  // short, and waited for here.
  if (!failure) CompleteRepositoryCheck(amend_, &answer_, runner_);
  TraceVerdict(answer_, output_, errors_);
  answered_ = true;
}

RepositoryCheck CheckRepository(bool amend, std::optional<HeadText>* head_message, GitRunner& git) {
  RepositoryQuestion question(amend, git);
  question.Start();
  // Both gits run at once; each is waited for in turn. One that fills its
  // pipe meanwhile waits for its turn, and neither waits for the other.
  GitRead head;
  if (head_message) StartHeadMessage(&head, git);
  RepositoryCheck check = question.Wait();
  if (head_message) {
    std::optional<HeadText> message = HeadMessageOf(&head);
    if (check.status == 0) *head_message = std::move(message);
  }
  return check;
}
