#include "questionnaire/dialogue.h"

namespace {

// How |question|'s line starts in the line editor.
AnswerStart StartOf(const DialogueOptions& options, const Question& question) {
  AnswerStart start;
  if (options.filled && question.fills) start.text = question.in_answers(*options.filled);
  if (options.recalled && question.recalls) {
    for (const CommitAnswers& recalled : *options.recalled)
      start.recalled.push_back(question.in_answers(recalled));
  }
  return start;
}

}  // namespace

bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const DialogueOptions& options) {
  in.once_prompted = options.aside;  // started once the first prompt is shown
  std::string before_scope;
  for (const Question& question : Questions) {
    if (question.id == QuestionId::kScope && !before_scope.empty()) out.Write(before_scope);
    std::optional<std::string> answer =
        Ask(in, out, question, options.checks[question.id], StartOf(options, question));
    // Asked however the type question ended: it may have a child to stop.
    if (question.id == QuestionId::kType && options.aside)
      before_scope = options.aside->BeforeScope();
    if (answer) question.put(std::move(*answer), answers);
    if ((!answer && question.required) || in.interrupted_by) return false;
  }
  return true;
}
