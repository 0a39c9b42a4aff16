#include "commit/commit_message.h"

namespace {
constexpr std::string_view kBreakingChange = "BREAKING CHANGE: ";
constexpr std::string_view kCloses = "Closes fix ";
}  // namespace

std::string GenerateCommit(CommitAnswers answers) {
  // The message is built in the buffer of the longest answer: a huge pasted
  // answer is then neither copied nor held twice. Everything before it is
  // gathered in |before|, everything after it in |after|.
  std::string* longest = &answers.Scope;
  for (std::optional<std::string>* optional :
       {&answers.Body, &answers.BreakingChange, &answers.Closes}) {
    if (*optional && (*optional)->size() > longest->size()) longest = &**optional;
  }
  if (answers.Subject.size() > longest->size()) longest = &answers.Subject;

  std::string before, after;
  bool past_longest = false;
  auto add = [&](std::string_view piece) { (past_longest ? after : before) += piece; };
  auto add_answer = [&](const std::string& answer) {
    if (&answer == longest)
      past_longest = true;
    else
      add(answer);
  };

  add(answers.Type->Name);
  add("(");
  add_answer(answers.Scope);
  add("): ");
  add_answer(answers.Subject);
  add("\n\n");
  if (answers.Body) {
    add_answer(*answers.Body);
    add("\n\n");
  }
  if (answers.BreakingChange) {
    add(kBreakingChange);
    add_answer(*answers.BreakingChange);
    add("\n\n");
  }
  if (answers.Closes) {
    add(kCloses);
    add_answer(*answers.Closes);
  }

  std::string message = std::move(*longest);
  message.reserve(before.size() + message.size() + after.size());
  message.insert(0, before);
  message += after;
  return message;
}
