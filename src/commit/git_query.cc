#include "commit/git_query.h"

#include "base/subprocess.h"

std::optional<std::string> GitOutput(const std::vector<std::string>& args) {
  Subprocess git;
  if (git.Start("git", args, Subprocess::Errors::kDiscarded)) return std::nullopt;
  std::string output;
  bool ended;
  if (git.Wait(std::nullopt, &output, &ended) || !ended || !git.end().succeeded())
    return std::nullopt;
  return output;
}

std::optional<std::string> GitCleanupConfig() {
  return GitOutput({"config", "-z", "--get-regexp",
                    "^(commit\\.cleanup|core\\.commentchar|core\\.commentstring)$"});
}

std::string_view MessageOfCommitObject(std::string_view commit_object) {
  size_t end = commit_object.find("\n\n");
  return end == std::string_view::npos ? std::string_view() : commit_object.substr(end + 2);
}

std::optional<std::string> HeadMessage() {
  std::optional<std::string> commit = GitOutput({"cat-file", "commit", "HEAD"});
  if (!commit) return std::nullopt;
  return std::string(MessageOfCommitObject(*commit));
}
