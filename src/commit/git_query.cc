#include "commit/git_query.h"

std::optional<std::string> GitOutput(const std::vector<std::string>& args) {
  GitRead read;
  read.Start(args);
  return read.Answer();
}

void GitRead::Start(const std::vector<std::string>& args) {
  started_ = !git_.Start("git", args, Subprocess::Errors::kDiscarded);
}

std::optional<std::string> GitRead::Answer() {
  if (!started_) return std::nullopt;
  started_ = false;
  std::string output;
  bool ended;
  if (git_.Wait(std::nullopt, &output, &ended) || !ended || !git_.end().succeeded())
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
  GitRead read;
  StartHeadMessage(&read);
  return HeadMessageOf(&read);
}

void StartHeadMessage(GitRead* read) { read->Start({"cat-file", "commit", "HEAD"}); }

std::optional<std::string> HeadMessageOf(GitRead* read) {
  std::optional<std::string> commit = read->Answer();
  if (!commit) return std::nullopt;
  return std::string(MessageOfCommitObject(*commit));
}

std::optional<std::string> HeadCommitId() {
  std::optional<std::string> id = GitOutput({"rev-parse", "-q", "--verify", "HEAD"});
  while (id && !id->empty() && (id->back() == '\n' || id->back() == '\r')) id->pop_back();
  if (id && id->empty()) return std::nullopt;
  return id;
}
