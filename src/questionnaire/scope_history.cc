#include "questionnaire/scope_history.h"

#include <algorithm>
#include <chrono>

#include "base/plain_text.h"
#include "base/subprocess.h"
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

std::vector<std::string> RecentScopes() {
  auto deadline = Subprocess::Clock::now() + std::chrono::milliseconds(kScopeHistoryMillis);
  // log.showSignature off through -c, which every git since 1.8.3 takes:
  // --no-show-signature came with 2.10, and an older git refuses the call.
  const std::vector<std::string> args = {"-c",
                                         "log.showSignature=false",
                                         "--no-pager",
                                         "log",
                                         "--no-color",
                                         "-n",
                                         std::to_string(kScopeHistoryCommits),
                                         "--format=%s"};
  Subprocess git;
  if (git.Start("git", args, Subprocess::Errors::kDiscarded)) return {};
  std::string headers;
  bool ended;
  MaybeFailure failure = git.Wait(deadline, &headers, &ended);
  // Too slow: a suggestion that comes late is no help. Stop it for good.
  if (!ended) git.Stop(SIGKILL);
  if (failure || !ended || !git.end().succeeded()) return {};
  return ScopesOf(headers);
}
