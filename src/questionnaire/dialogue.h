#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/commit_types.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/questions.h"

// What the caller holds answers to, by question, besides what the question
// itself takes: an empty check holds it to nothing more.
class AnswerChecks {
 public:
  AnswerCheck& operator[](QuestionId id) { return checks_[static_cast<size_t>(id)]; }
  const AnswerCheck& operator[](QuestionId id) const { return checks_[static_cast<size_t>(id)]; }

 private:
  std::array<AnswerCheck, kQuestionCount> checks_;
};

// Work of the caller's that goes on beside the dialogue: started once the
// first prompt is on the screen, so that it never delays it, and asked for
// what it has to say once the type question is over.
class DialogueAside : public AfterPrompt {
 public:
  // The type question is over, however it ended: what to show before the
  // scope question, or nothing.
  virtual std::string BeforeScope() = 0;

 protected:
  ~DialogueAside() = default;
};

// What a caller adds to the dialogue.
struct DialogueOptions {
  // What the answers are held to.
  AnswerChecks checks;
  // Work beside the dialogue; null: none.
  DialogueAside* aside = nullptr;
  // In the line editor: the answers each question's line starts filled
  // with (an amendment's, from the commit it amends), and those the first
  // Ups at each question show (of the messages git refused before, the
  // newest first). Either may be null; an absent answer fills or recalls
  // nothing.
  const CommitAnswers* filled = nullptr;
  const std::vector<CommitAnswers>* recalled = nullptr;
};

// The whole dialogue: the questions in order on |in| and |out|. Returns
// false if the input ended before the required answers were all given
// (answers->Type is then still null if it ended at the type question,
// before any type was taken), or a signal ended it (in.interrupted_by).
bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const DialogueOptions& options = {});
