#include "commit/git_reads.h"

std::vector<std::string> GitCleanupConfigArguments() {
  return {"config", "-z", "--get-regexp",
          "^(commit\\.cleanup|core\\.commentchar|core\\.commentstring)$"};
}

std::vector<std::string> HeadCommitObjectArguments() { return {"cat-file", "commit", "HEAD"}; }

std::string_view MessageOfCommitObject(std::string_view commit_object) {
  size_t end = commit_object.find("\n\n");
  return end == std::string_view::npos ? std::string_view() : commit_object.substr(end + 2);
}
