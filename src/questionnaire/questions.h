#pragma once

#include <stddef.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/commit_types.h"
#include "questionnaire/console_reader.h"

// The six questions of the dialogue, as one table: a row says all that one
// question has of its own, and asking is the same for every row (Ask).
// A seventh question is a row here plus its texts in prompts.def.

// The questions by name, in the order they are asked: each is its row's
// place in Questions.
enum class QuestionId { kType, kScope, kSubject, kBody, kBreakingChange, kCloses };
inline constexpr size_t kQuestionCount = 6;

// Says why a non-empty answer cannot be taken, in one line without its line
// feed, or nothing when it can. A question given one (not empty) shows the
// reason and asks again.
using AnswerCheck = std::function<std::optional<std::string>(std::string_view answer)>;

struct Question {
  QuestionId id;
  // Shown each time the question is asked; the type question shows the
  // menu of commit types above it, in the same write.
  std::string_view prompt;
  bool menu = false;
  // A required question asks again until it gets a non-empty answer that it
  // takes; an optional one asks once, and an empty line is no answer.
  bool required = false;
  // Whether a non-empty answer is one the question can take at all (the
  // type question: one that names a type). A refused answer is asked again
  // without a word: the prompt says what is wanted. Null: any.
  bool (*takes)(std::string_view answer) = nullptr;
  // The message's paragraphs and footers may span lines: there a pasted text
  // keeps its line breaks and Alt-Enter inserts one. The header's parts
  // (type, scope, subject) stay on one line: pasted breaks become spaces.
  bool line_breaks = false;
  // Whether the line editor names, after the prompt, the keys that make a
  // line break (on the first question that takes them, where one is first
  // wanted).
  bool hints_line_breaks = false;
  // What the line editor offers for the answer: Tab completion, and Up and
  // Down through them where they are a history. Null: nothing.
  const Suggestions* suggestions = nullptr;
  // In the line editor, the first Up recalls this answer of a kept message
  // (one git refused last time), and to amend the line starts filled with
  // the amended commit's.
  bool recalls = true;
  bool fills = true;
  // Where the answer is in CommitAnswers: as a text (empty: none), and how a
  // taken answer is put there.
  std::string_view (*in_answers)(const CommitAnswers& answers);
  void (*put)(std::string&& answer, CommitAnswers* answers);
};

extern const std::array<Question, kQuestionCount> Questions;

inline const Question& QuestionOf(QuestionId id) { return Questions[static_cast<size_t>(id)]; }

// Asks |question| on |in| and |out|: each round prints its prompt, reads one
// line, trims it and prints a line break after it (at a terminal, in the
// line editor, which starts the line as |start| says), until the answer is
// one the question takes and |check| (if any) does not refuse; a refusal of
// |check|'s is shown before the question is asked again.
// Gives nothing when the input ended before an answer came, or a signal
// ended it (in.interrupted_by), or work beside the dialogue did
// (in.stopped); an optional question also for an empty line.
std::optional<std::string> Ask(ConsoleReader& in, Output& out, const Question& question,
                               const AnswerCheck& check = nullptr, const AnswerStart& start = {});

// Prints one line break on |out|.
void NewLine(Output& out);

// The entry of CommitTypes that a type answer names: its number from 1 to 8
// (an optional sign, then decimal digits only) or its exact Name. Null if
// the answer names none.
const CommitType* ParseCommitType(std::string_view answer);
