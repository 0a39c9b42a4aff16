#include "commit/git_query.h"

#include "base/utf8.h"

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

std::optional<std::string> GitCleanupConfig() { return GitOutput(GitCleanupConfigArguments()); }

std::optional<std::string> HeadMessage() {
  std::optional<std::string> commit = GitOutput(HeadCommitObjectArguments());
  if (!commit) return std::nullopt;
  return std::string(MessageOfCommitObject(*commit));
}

void StartHeadMessage(GitRead* read, GitRunner& git) {
  read->Start({"rev-list", "--max-count=1", "--encoding=UTF-8", "--format=%e%x00%B", "HEAD"}, git);
}

std::optional<HeadText> HeadMessageOf(GitRead* read) {
  std::optional<std::string> output = read->Answer();
  if (!output) return std::nullopt;
  return HeadTextOf(*output);
}

namespace {

bool IsValidUtf8(std::string_view text) {
  uint32_t code_point;
  for (size_t at = 0; at < text.size();) {
    size_t length = DecodeUtf8(text.substr(at), &code_point);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool IsUtf8EncodingName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "utf-8" || lower == "utf8";
}

std::optional<HeadText> HeadTextOf(std::string_view output) {
  // "commit <id>", then the format: the header's value, a NUL, the
  // message; then the line feed that rev-list ends each entry with.
  size_t line_end = output.find('\n');
  if (!output.starts_with("commit ") || line_end == std::string_view::npos) return std::nullopt;
  output.remove_prefix(line_end + 1);
  size_t nul = output.find('\0');
  if (nul == std::string_view::npos || !output.ends_with('\n')) return std::nullopt;
  HeadText text;
  text.encoding = std::string(output.substr(0, nul));
  text.message = std::string(output.substr(nul + 1, output.size() - nul - 2));
  // git converts into UTF-8 when it can and hands out the bytes as stored
  // when it cannot, saying nothing; new gits still name the old encoding
  // in %e either way. What it gave is the judge: git's conversion always
  // gives UTF-8, and GBK bytes of Chinese text never are.
  text.utf8 =
      text.encoding.empty() || IsUtf8EncodingName(text.encoding) || IsValidUtf8(text.message);
  return text;
}

std::optional<std::string> HeadCommitId() {
  std::optional<std::string> id = GitOutput({"rev-parse", "-q", "--verify", "HEAD"});
  while (id && !id->empty() && (id->back() == '\n' || id->back() == '\r')) id->pop_back();
  if (id && id->empty()) return std::nullopt;
  return id;
}
