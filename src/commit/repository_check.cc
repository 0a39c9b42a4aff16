#include "commit/repository_check.h"

#include <vector>

#include "base/subprocess.h"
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

// What git answered to the check, once it has ended.
RepositoryCheck Verdict(Subprocess* started, MaybeFailure failure, bool amend) {
  Subprocess& git = *started;
  RepositoryCheck check;
  std::string output;
  bool ended = false;  // with no deadline, it has whenever Wait succeeds
  if (!failure) failure = git.Wait(std::nullopt, &output, &ended);
  if (!failure && !git.end().exited)
    failure = Failure{DescribeKilled(git.program(), git.end().code)};
  if (failure) {
    check.status = 1;
    check.said = failure->text + "\n";
    TraceRefusal(check);
    return check;
  }
  std::vector<std::string_view> lines = Lines(output);
  int code = git.end().code;
  if (amend && code == 1 && lines.size() == 2) {
    // --verify found no HEAD: an unborn branch, as git commit --amend sees it.
    check.status = 128;
    check.said = kNothingToAmend;
    if (Tracing()) Trace("repository check: to amend, but git found no HEAD (an unborn branch)");
    TraceRefusal(check);
    return check;
  }
  if (code != 0) {
    check.status = code;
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

}  // namespace

RepositoryCheck CheckRepository(bool amend, std::optional<std::string>* head_message) {
  std::vector<std::string> args = {"rev-parse", "--show-toplevel", "--absolute-git-dir"};
  if (amend) args.insert(args.end(), {"--verify", "-q", "HEAD"});
  Subprocess git;
  // Standard error with the output: a refusal is git's message, shown as
  // git commit would have shown it.
  MaybeFailure failure = git.Start("git", args, Subprocess::Errors::kWithOutput);
  // Both gits run at once; each is waited for in turn. One that fills its
  // pipe meanwhile waits for its turn, and neither waits for the other.
  GitRead head;
  if (head_message) StartHeadMessage(&head);
  RepositoryCheck check = Verdict(&git, std::move(failure), amend);
  if (head_message) {
    std::optional<std::string> message = HeadMessageOf(&head);
    if (check.status == 0) *head_message = std::move(message);
  }
  return check;
}
