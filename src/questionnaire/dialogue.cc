#include "questionnaire/dialogue.h"

bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const DialogueOptions& options) {
  const OptionalAnswerChecks& checks = options.checks;
  answers->Type = InputType(in, out);
  std::string before_scope = options.before_scope ? options.before_scope() : "";
  if (!answers->Type) return false;
  if (!before_scope.empty()) out.Write(before_scope);
  std::optional<std::string> scope = InputScope(in, out);
  if (!scope) return false;
  answers->Scope = std::move(*scope);
  std::optional<std::string> subject = InputSubject(in, out);
  if (!subject) return false;
  answers->Subject = std::move(*subject);
  answers->Body = InputBody(in, out, checks.body);
  if (in.interrupted_by) return false;
  answers->BreakingChange = InputBreakingChange(in, out, checks.breaking_change);
  if (in.interrupted_by) return false;
  answers->Closes = InputCloses(in, out, checks.closes);
  return !in.interrupted_by;
}
