#pragma once

#include "base/commit_types.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/questions.h"

// The whole dialogue: the six questions in order on |in| and |out|, the body
// held to |body_check| if there is one. Returns false if the input ended
// before the required answers were all given (answers->Type is then still
// null if it ended at the type question, before any type was taken), or a
// signal ended it (in.interrupted_by).
bool AskQuestions(ConsoleReader& in, Output& out, CommitAnswers* answers,
                  const AnswerCheck& body_check = nullptr);
