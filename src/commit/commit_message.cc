#include "commit/commit_message.h"

namespace {
constexpr std::string_view kBreakingChange = "BREAKING CHANGE: ";
constexpr std::string_view kCloses = "Closes fix ";
}  // namespace

std::string GenerateCommit(const CommitAnswers& answers) {
  // Sized once: a pasted answer can be hundreds of megabytes, and growing
  // past it would hold it twice more for a moment.
  size_t size = answers.Type->Name.size() + answers.Scope.size() + answers.Subject.size() + 6;
  if (answers.Body) size += answers.Body->size() + 2;
  if (answers.BreakingChange) size += kBreakingChange.size() + answers.BreakingChange->size() + 2;
  if (answers.Closes) size += kCloses.size() + answers.Closes->size();
  std::string message;
  message.reserve(size);
  message += answers.Type->Name;
  message += '(';
  message += answers.Scope;
  message += "): ";
  message += answers.Subject;
  message += "\n\n";
  if (answers.Body) {
    message += *answers.Body;
    message += "\n\n";
  }
  if (answers.BreakingChange) {
    message += kBreakingChange;
    message += *answers.BreakingChange;
    message += "\n\n";
  }
  if (answers.Closes) {
    message += kCloses;
    message += *answers.Closes;
  }
  return message;
}

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Where the last paragraph of |text| that begins with |mark| starts (a
// paragraph begins |text| or follows a blank line), or npos.
size_t LastParagraphStarting(std::string_view text, std::string_view mark) {
  if (text.empty()) return std::string_view::npos;
  for (size_t at = text.size() - 1;; --at) {
    bool starts = at == 0 || (at >= 2 && text[at - 1] == '\n' && text[at - 2] == '\n');
    if (starts && StartsWith(text.substr(at), mark)) return at;
    if (at == 0) return std::string_view::npos;
  }
}

}  // namespace

std::optional<CommitAnswers> ParseCommit(std::string_view message) {
  CommitAnswers answers;
  size_t header_end = message.find("\n\n");
  if (header_end == std::string_view::npos) return std::nullopt;
  std::string_view header = message.substr(0, header_end);
  if (header.find('\n') != std::string_view::npos) return std::nullopt;
  for (const CommitType& type : CommitTypes) {
    if (StartsWith(header, type.Name) && header.substr(type.Name.size(), 1) == "(")
      answers.Type = &type;
  }
  if (!answers.Type) return std::nullopt;
  header.remove_prefix(answers.Type->Name.size() + 1);
  size_t close = header.find("): ");
  if (close == std::string_view::npos || close == 0 || close + 3 == header.size())
    return std::nullopt;
  answers.Scope = header.substr(0, close);
  answers.Subject = header.substr(close + 3);

  // What follows the header's blank line: paragraphs that each end with a
  // blank line, then the closes footer, which alone ends without one.
  std::string_view rest = message.substr(header_end + 2);
  if (rest.size() < 2 || rest.substr(rest.size() - 2) != "\n\n") {
    if (rest.empty()) return answers;
    size_t closes = LastParagraphStarting(rest, kCloses);
    if (closes == std::string_view::npos) return std::nullopt;
    answers.Closes = std::string(rest.substr(closes + kCloses.size()));
    if (answers.Closes->empty()) return std::nullopt;
    rest = rest.substr(0, closes);
  }
  // |rest| is now empty or ends with its blank line.
  size_t breaking = LastParagraphStarting(rest, kBreakingChange);
  if (breaking != std::string_view::npos) {
    std::string_view text = rest.substr(breaking + kBreakingChange.size());
    text.remove_suffix(2);
    if (text.empty()) return std::nullopt;
    answers.BreakingChange = std::string(text);
    rest = rest.substr(0, breaking);
  }
  if (!rest.empty()) {
    rest.remove_suffix(2);
    if (rest.empty() || rest.front() == '\n' || rest.back() == '\n') return std::nullopt;
    answers.Body = std::string(rest);
  }
  return answers;
}

std::optional<CommitAnswers> ParseCommittedMessage(std::string_view message) {
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string laid_out(message);
  // Only the closes footer ends without a blank line of its own.
  if (LastParagraphStarting(message, kCloses) == std::string_view::npos ||
      message.find("\n\n") == std::string_view::npos)
    laid_out += "\n\n";
  return ParseCommit(laid_out);
}
