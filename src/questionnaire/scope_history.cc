#include "questionnaire/scope_history.h"

#include <algorithm>

#include "base/git_runner.h"
#include "base/plain_text.h"
#include "base/white_space.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string_view> ScopeOfHeader(std::string_view header) {
  size_t name = 0;
  while (name < header.size() && IsLetter(header[name])) ++name;
  if (name == 0 || name == header.size() || header[name] != '(') return std::nullopt;
  // The first ')' that a ':' follows, or a "!:" (a breaking change).
  size_t close = name + 1;
  for (;; ++close) {
    close = header.find(')', close);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = header.substr(close + 1);
    if (after.starts_with(':') || after.starts_with("!:")) break;
  }
  std::string_view scope = header.substr(name + 1, close - name - 1);
  if (TrimSpace(scope).empty()) return std::nullopt;
  return scope;
}

std::vector<std::string> ScopesOf(std::string_view headers) {
  std::vector<std::string> scopes;
  for (std::string_view header : SplitLines(headers)) {
    std::optional<std::string_view> scope = ScopeOfHeader(header);
    if (scope && std::find(scopes.begin(), scopes.end(), *scope) == scopes.end())
      scopes.emplace_back(*scope);
  }
  return scopes;
}

std::vector<std::string> ScopeHistoryArgs() {
  // log.showSignature off through -c, which every git since 1.8.3 takes:
  // --no-show-signature came with 2.10, and an older git refuses the call.
  return {"-c",
          "log.showSignature=false",
          "--no-pager",
          "log",
          "--no-color",
          "-n",
          std::to_string(kScopeHistoryCommits),
          "--format=%s"};
}

ScopeScan scopeScan;

void ScopeScan::Start() {
  if (git_ || finished_) return;
  headers_.clear();
  // No git to run: there will be none, however often asked.
  if (runner_.Start(ScopeHistoryArgs(), Subprocess::Errors::kDiscarded, &git_)) finished_ = true;
}

void ScopeScan::Stop() {
  if (!git_) return;
  // A suggestion that comes late is no help: stopped for good, not asked
  // to end. What came of its headers stays.
  git_->Stop(SIGKILL);
  git_.reset();
  headers_.clear();
}

void ScopeScan::AddWaits(std::vector<struct pollfd>* fds) const {
  if (git_) git_->AddWaits(fds);
}

void ScopeScan::Take() {
  if (!git_) return;
  if (git_->ReadAvailable(&headers_)) return Ended(false);
  TakeHeaders(false);
  bool ended = false;
  if (git_->TryReap(&ended)) return Ended(false);
  if (!ended) return;
  if (git_->ReadLeftOver(&headers_)) return Ended(false);
  // git's exit is its word: with a status other than 0 (no repository, no
  // commit yet) there are no more than those it gave. A git killed by a
  // signal said nothing, and may be asked again.
  bool said = git_->end().exited;
  if (git_->end().succeeded()) TakeHeaders(true);
  Ended(said);
}

void ScopeScan::TakeHeaders(bool at_end) {
  size_t done = 0;
  for (;;) {
    size_t nl = headers_.find('\n', done);
    if (nl == std::string::npos && !(at_end && done < headers_.size())) break;
    size_t end = nl == std::string::npos ? headers_.size() : nl;
    std::string_view header(headers_.data() + done, end - done);
    std::optional<std::string_view> scope = ScopeOfHeader(header);
    if (scope && std::find(scopes_.begin(), scopes_.end(), *scope) == scopes_.end())
      scopes_.emplace_back(*scope);
    done = nl == std::string::npos ? headers_.size() : nl + 1;
  }
  headers_.erase(0, done);
}

void ScopeScan::Ended(bool finished) {
  git_.reset();
  headers_.clear();
  finished_ = finished;
}
