#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/git_runner.h"
#include "terminal/completion.h"

// The scope of a commit header "name(scope): subject" or, for a breaking
// change, "name(scope)!: subject", where name is one or more ASCII letters
// and the scope is what stands between the parentheses (up to the first
// "):" or ")!:"). Nothing for any other kind of header or an empty scope.
std::optional<std::string_view> ScopeOfHeader(std::string_view header);

// The distinct scopes of |headers| (one per line, most recent first), most
// recent first.
std::vector<std::string> ScopesOf(std::string_view headers);

// How many commits' headers the scan looks at.
inline constexpr int kScopeHistoryCommits = 500;

// git's arguments for the headers: `log -n kScopeHistoryCommits --format=%s`,
// with no pager, no colour and no signatures, as every git since 1.8.3
// takes them.
std::vector<std::string> ScopeHistoryArgs();

// The scopes this repository's recent commits used, most recent first, from
// one `git log` of their headers, read as git writes them while the editor
// waits for keys: started at the first prompt, so that a key typed at the
// scope question never waits for git. git is found and run as for the
// commit itself (PATH, absolute directories only, input from the null
// device, no descriptor but 0 to 2), its standard error dropped: nothing is
// ever printed. Outside a repository, in an empty one, or when git fails,
// there are none, and that is final; a git stopped because it was too slow
// (Stop) is asked again at the next Start, the scopes found so far kept.
class ScopeScan final : public CandidateFeed {
 public:
  explicit ScopeScan(GitRunner& git = SystemGit()) : runner_(git) {}

  void Start() override;
  void Stop() override;
  bool coming() const override { return git_ != nullptr; }
  bool finished() const override { return finished_; }
  const std::vector<std::string>& candidates() const override { return scopes_; }
  void AddWaits(std::vector<struct pollfd>* fds) const override;
  void Take() override;

 private:
  // Takes the scopes of the whole headers in |headers_|; with |at_end|,
  // of the last one too, whether or not a line feed ends it.
  void TakeHeaders(bool at_end);
  // git has ended, or could not be read: |finished|, if git said its last.
  void Ended(bool finished);

  GitRunner& runner_;
  std::unique_ptr<GitProcess> git_;  // while it runs
  std::string headers_;              // what git gave that is not yet a whole header
  std::vector<std::string> scopes_;
  bool finished_ = false;
};

// The scan the scope question offers, started at the type question.
extern ScopeScan scopeScan;
