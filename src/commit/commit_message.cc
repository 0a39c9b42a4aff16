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
