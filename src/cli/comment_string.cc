#include "cli/comment_string.h"

#include <signal.h>

#include <chrono>
#include <vector>

#include "base/subprocess.h"

namespace {

constexpr std::string_view kDefault = "#";
constexpr std::string_view kAutoCandidates = "#;@!$%^&|:";

// git config answers at once; one that does not is not waited for long, with
// the user's answer waiting on it.
constexpr auto kConfigDeadline = std::chrono::seconds(5);

}  // namespace

std::string AutoCommentString(std::string_view message_file) {
  size_t start = 0;
  while (start < message_file.size()) {
    char first = message_file[start];
    if (kAutoCandidates.find(first) != std::string_view::npos) return std::string(1, first);
    size_t end = message_file.find('\n', start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(kDefault);
}

std::string CommentStringFrom(std::string_view config, std::string_view message_file) {
  std::string_view value = kDefault;
  while (!config.empty()) {
    size_t end = config.find('\0');
    std::string_view entry = config.substr(0, end);
    config.remove_prefix(end == std::string_view::npos ? config.size() : end + 1);
    size_t key_end = entry.find('\n');
    // A key with no value at all is an error to git; it takes no part here.
    if (key_end == std::string_view::npos) continue;
    value = entry.substr(key_end + 1);
  }
  if (value == "auto") return AutoCommentString(message_file);
  // An empty value is refused by git itself, which then commits nothing.
  if (value.empty()) return std::string(kDefault);
  return std::string(value);
}

std::string GitCommentString(std::string_view message_file) {
  sigset_t mask;
  if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0) return std::string(kDefault);
  const std::vector<std::string> args = {"config", "-z", "--get-regexp",
                                         "^core\\.comment(char|string)$"};
  Subprocess git;
  if (git.Start("git", args, Subprocess::Errors::kDiscarded, mask)) return std::string(kDefault);
  std::string output;
  bool ended;
  MaybeFailure failure = git.Wait(Subprocess::Clock::now() + kConfigDeadline, &output, &ended);
  if (!ended) git.Stop(SIGKILL);
  // Status 1: neither key is set.
  if (failure || !ended || !git.end().succeeded()) return std::string(kDefault);
  return CommentStringFrom(output, message_file);
}
