#include "questionnaire/scope_history.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "base/program_lookup.h"
#include "base/subprocess.h"
#include "base/unique_fd.h"
#include "base/white_space.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

long long NowMillis() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads |fd| to its end into |out| until |deadline|. False if the deadline
// came first.
bool ReadUntil(int fd, long long deadline, std::string* out) {
  char chunk[65536];
  for (;;) {
    long long left = deadline - NowMillis();
    if (left <= 0) return false;
    struct pollfd ready = {fd, POLLIN, 0};
    int n = poll(&ready, 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      out->append(chunk, static_cast<size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
}

// Waits for |child| until |deadline|; true with its status if it ended.
bool ReapUntil(Child* child, long long deadline, int* status) {
  for (;;) {
    if (child->Reap(status, false)) return true;
    if (NowMillis() >= deadline) return false;
    struct timespec pause = {0, 1000000L};  // a millisecond
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::optional<std::string_view> ScopeOfHeader(std::string_view header) {
  size_t name = 0;
  while (name < header.size() && IsLetter(header[name])) ++name;
  if (name == 0 || name == header.size() || header[name] != '(') return std::nullopt;
  size_t close = header.find("):", name + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view scope = header.substr(name + 1, close - name - 1);
  if (TrimSpace(scope).empty()) return std::nullopt;
  return scope;
}

std::vector<std::string> ScopesOf(std::string_view headers) {
  std::vector<std::string> scopes;
  while (!headers.empty()) {
    size_t end = headers.find('\n');
    std::string_view header = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 1);
    std::optional<std::string_view> scope = ScopeOfHeader(header);
    if (scope && std::find(scopes.begin(), scopes.end(), *scope) == scopes.end())
      scopes.emplace_back(*scope);
  }
  return scopes;
}

std::vector<std::string> RecentScopes(const sigset_t& child_mask) {
  long long deadline = NowMillis() + kScopeHistoryMillis;
  std::string git;
  if (FindProgram("git", getenv("PATH"), &git)) return {};
  int read_end, write_end;
  if (OpenPipe(git, &read_end, &write_end)) return {};
  UniqueFd from_git(read_end), to_git(write_end);
  const std::vector<std::string> argv = {"git",
                                         "--no-pager",
                                         "log",
                                         "--no-color",
                                         "--no-show-signature",
                                         "-n",
                                         std::to_string(kScopeHistoryCommits),
                                         "--format=%s"};
  Child child;
  if (SpawnChild(git, argv, to_git.get(), false, child_mask, &child)) return {};
  to_git.Close();

  std::string headers;
  int status = 0;
  bool whole = ReadUntil(from_git.get(), deadline, &headers);
  if (!whole || !ReapUntil(&child, deadline, &status)) {
    // Too slow: a suggestion that comes late is no help. Stop it for good.
    child.Signal(SIGKILL);
    (void)child.Reap(&status, true);
    return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return ScopesOf(headers);
}
