#include "commit/commit_message.h"

namespace {
constexpr std::string_view kBreakingChange = "BREAKING CHANGE: ";
constexpr std::string_view kCloses = "Closes fix ";
}  // namespace

std::string GenerateCommit(const CommitAnswers& answers) {
  // Reserve the exact size: answers can be huge, and one allocation keeps
  // the peak at the answers plus the message.
  size_t size =
      answers.Type->Name.size() + 1 + answers.Scope.size() + 3 + answers.Subject.size() + 2;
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
