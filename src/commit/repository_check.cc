#include "commit/repository_check.h"

#include "base/trace.h"
#include "base/white_space.h"
#include "commit/git_query.h"

namespace {

// The lines of |text|, each without its line feed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return lines;
}

void TraceRefusal(const RepositoryCheck& check) {
  if (Tracing())
    TraceLine() << "repository check: refused before the first question, status " << check.status
                << "; said " << Quoted{check.said};
}

}  // namespace

std::vector<std::string> RepositoryCheckArgs(bool amend) {
  std::vector<std::string> args = {"rev-parse", "--show-toplevel", "--absolute-git-dir"};
  if (amend) args.insert(args.end(), {"--verify", "-q", "HEAD"});
  return args;
}

RepositoryCheck RepositoryVerdict(bool amend, const MaybeFailure& failure,
                                  const std::string& program, const ChildEnd& end,
                                  std::string_view output) {
  RepositoryCheck check;
  std::string failed;
  if (failure)
    failed = failure->text;
  else if (!end.exited)
    failed = DescribeKilled(program, end.code);
  if (!failed.empty()) {
    check.status = 1;
    check.said = failed + "\n";
    TraceRefusal(check);
    return check;
  }
  std::vector<std::string_view> lines = Lines(output);
  if (amend && end.code == 1 && lines.size() == 2) {
    // --verify found no HEAD: an unborn branch, as git commit --amend sees it.
    check.status = 128;
    check.said = kNothingToAmend;
    if (Tracing()) Trace("repository check: to amend, but git found no HEAD (an unborn branch)");
    TraceRefusal(check);
    return check;
  }
  if (end.code != 0) {
    check.status = end.code;
    std::string_view said = TrimSpace(output);
    if (!said.empty()) check.said = std::string(said) + "\n";
    TraceRefusal(check);
    return check;
  }
  // The work tree and the git directory, then HEAD's name if asked for: a
  // path that holds a line feed makes more lines, and then nothing is taken
  // from them.
  size_t expected = amend ? 3 : 2;
  if (lines.size() == expected && !lines[1].empty() && lines[1][0] == '/')
    check.git_dir = std::string(lines[1]);
  if (Tracing() && check.git_dir.empty())
    TraceLine() << "repository check: a commit can be made here, but git's answer (" << lines.size()
                << " lines, " << expected
                << " expected) names no git directory for certain: no message is kept or "
                   "offered here; git said "
                << Quoted{output};
  else if (Tracing())
    TraceLine() << "repository check: a commit can be made here; git directory "
                << Quoted{check.git_dir} << "; git said " << Quoted{output};
  return check;
}

void RepositoryQuestion::Start() {
  // Standard error with the output: a refusal is git's message, shown as
  // git commit would have shown it.
  if (MaybeFailure failure =
          git_.Start("git", RepositoryCheckArgs(amend_), Subprocess::Errors::kWithOutput))
    Answer(failure);
}

void RepositoryQuestion::AddWaits(std::vector<struct pollfd>* fds) const {
  if (answered_) return;
  if (git_.output_fd() >= 0) fds->push_back({git_.output_fd(), POLLIN, 0});
  if (git_.exit_fd() >= 0) fds->push_back({git_.exit_fd(), POLLIN, 0});
}

bool RepositoryQuestion::Take() {
  if (answered_) return true;
  MaybeFailure failure = git_.ReadAvailable(&output_);
  if (failure && !read_failure_) read_failure_ = std::move(failure);
  bool ended = false;
  if (MaybeFailure reap = git_.TryReap(&ended)) {
    Answer(reap);
    return true;
  }
  if (!ended) return false;
  failure = git_.ReadLeftOver(&output_);
  if (failure && !read_failure_) read_failure_ = std::move(failure);
  Answer(read_failure_);
  return true;
}

const RepositoryCheck& RepositoryQuestion::Wait() {
  if (answered_) return answer_;
  bool ended = false;  // with no deadline, it has whenever Wait succeeds
  MaybeFailure failure = git_.Wait(std::nullopt, &output_, &ended);
  Answer(failure ? failure : read_failure_);
  return answer_;
}

void RepositoryQuestion::Answer(const MaybeFailure& failure) {
  answer_ = RepositoryVerdict(amend_, failure, git_.program(), git_.end(), output_);
  answered_ = true;
}

RepositoryCheck CheckRepository(bool amend, std::optional<std::string>* head_message) {
  RepositoryQuestion question(amend);
  question.Start();
  // Both gits run at once; each is waited for in turn. One that fills its
  // pipe meanwhile waits for its turn, and neither waits for the other.
  GitRead head;
  if (head_message) StartHeadMessage(&head);
  RepositoryCheck check = question.Wait();
  if (head_message) {
    std::optional<std::string> message = HeadMessageOf(&head);
    if (check.status == 0) *head_message = std::move(message);
  }
  return check;
}
