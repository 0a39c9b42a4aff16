#include "questionnaire/dialogue.h"

bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const AnswerCheck& body_check) {
  answers->Type = InputType(in, out);
  if (!answers->Type) return false;
  std::optional<std::string> scope = InputScope(in, out);
  if (!scope) return false;
  answers->Scope = std::move(*scope);
  std::optional<std::string> subject = InputSubject(in, out);
  if (!subject) return false;
  answers->Subject = std::move(*subject);
  answers->Body = InputBody(in, out, body_check);
  if (in.interrupted_by) return false;
  answers->BreakingChange = InputBreakingChange(in, out);
  if (in.interrupted_by) return false;
  answers->Closes = InputCloses(in, out);
  return !in.interrupted_by;
}
