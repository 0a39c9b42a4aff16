#include "commit/git_query.h"

std::optional<std::string> GitOutput(const std::vector<std::string>& args, GitRunner& git) {
  GitRead read;
  read.Start(args, git);
  return read.Answer();
}

void GitRead::Start(const std::vector<std::string>& args, GitRunner& git) {
  git_.reset();
  (void)git.Start(args, Subprocess::Errors::kDiscarded, &git_);  // no git: no answer
}

std::optional<std::string> GitRead::Answer() {
  std::unique_ptr<GitProcess> git = std::move(git_);
  if (!git) return std::nullopt;
  std::string output;
  bool ended;
  if (git->Wait(std::nullopt, &output, &ended) || !ended || !git->end().succeeded())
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

void StartHeadMessage(GitRead* read, GitRunner& git) {
  read->Start({"cat-file", "commit", "HEAD"}, git);
}

std::optional<std::string> HeadMessageOf(GitRead* read) {
  std::optional<std::string> commit = read->Answer();
  if (!commit) return std::nullopt;
  return std::string(MessageOfCommitObject(*commit));
}
