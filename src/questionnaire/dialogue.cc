#include "questionnaire/dialogue.h"

namespace {

// One answer of |answers| (null: none), as the text of a line.
using Part = std::string_view (*)(const CommitAnswers& answers);

// (Views into the answers themselves: "" beside a std::string would make a
// temporary copy to point into.)
std::string_view Text(const std::optional<std::string>& answer) {
  return answer ? std::string_view(*answer) : std::string_view();
}
std::string_view TypeName(const CommitAnswers& a) {
  return a.Type ? a.Type->Name : std::string_view();
}
std::string_view Scope(const CommitAnswers& a) { return a.Scope; }
std::string_view Subject(const CommitAnswers& a) { return a.Subject; }
std::string_view Body(const CommitAnswers& a) { return Text(a.Body); }
std::string_view BreakingChange(const CommitAnswers& a) { return Text(a.BreakingChange); }
std::string_view Closes(const CommitAnswers& a) { return Text(a.Closes); }

AnswerStart StartOf(const DialogueOptions& options, Part part) {
  AnswerStart start;
  if (options.filled) start.text = part(*options.filled);
  if (options.recalled) {
    for (const CommitAnswers& recalled : *options.recalled)
      start.recalled.push_back(part(recalled));
  }
  return start;
}

}  // namespace

bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const DialogueOptions& options) {
  const OptionalAnswerChecks& checks = options.checks;
  in.once_prompted = options.aside;  // started once the first prompt is shown
  answers->Type = InputType(in, out, StartOf(options, TypeName));
  std::string before_scope = options.aside ? options.aside->BeforeScope() : "";
  if (!answers->Type) return false;
  if (!before_scope.empty()) out.Write(before_scope);
  std::optional<std::string> scope = InputScope(in, out, StartOf(options, Scope));
  if (!scope) return false;
  answers->Scope = std::move(*scope);
  std::optional<std::string> subject = InputSubject(in, out, StartOf(options, Subject));
  if (!subject) return false;
  answers->Subject = std::move(*subject);
  answers->Body = InputBody(in, out, checks.body, StartOf(options, Body));
  if (in.interrupted_by) return false;
  answers->BreakingChange =
      InputBreakingChange(in, out, checks.breaking_change, StartOf(options, BreakingChange));
  if (in.interrupted_by) return false;
  answers->Closes = InputCloses(in, out, checks.closes, StartOf(options, Closes));
  return !in.interrupted_by;
}
