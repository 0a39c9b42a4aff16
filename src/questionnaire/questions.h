#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/commit_types.h"
#include "questionnaire/console_reader.h"

// The six questions of the dialogue. Each prints its prompt on |out|, reads
// one line from |in|, trims it and prints a line break after it. |in| and
// |out| are the terminal (or pipe, or file) the dialogue talks to.
//
// The required questions ask again until they get an acceptable answer; they
// give nothing (a null pointer, an absent text) only when the input has ended
// before one came, or a signal ended it (in.interrupted_by says which). The optional questions ask
// once and give an absent answer for an empty line or the end of the input.

// Says why a non-empty answer cannot be taken, in one line without its line
// feed, or nothing when it can. An optional question given one (not empty)
// shows the reason and asks again.
using AnswerCheck = std::function<std::optional<std::string>(std::string_view answer)>;

//
// In the line editor, each question's line starts as |start| says (a
// filled text; a recalled one for the first Up), every time it is asked.
const CommitType* InputType(ConsoleReader& in, Output& out, const AnswerStart& start = {});
std::optional<std::string> InputScope(ConsoleReader& in, Output& out,
                                      const AnswerStart& start = {});
std::optional<std::string> InputSubject(ConsoleReader& in, Output& out,
                                        const AnswerStart& start = {});
std::optional<std::string> InputBody(ConsoleReader& in, Output& out,
                                     const AnswerCheck& check = nullptr,
                                     const AnswerStart& start = {});
std::optional<std::string> InputBreakingChange(ConsoleReader& in, Output& out,
                                               const AnswerCheck& check = nullptr,
                                               const AnswerStart& start = {});
std::optional<std::string> InputCloses(ConsoleReader& in, Output& out,
                                       const AnswerCheck& check = nullptr,
                                       const AnswerStart& start = {});

// Prints one line break on |out|.
void NewLine(Output& out);

// The entry of CommitTypes that a type answer names: its number from 1 to 8
// (an optional sign, then decimal digits only) or its exact Name. Null if
// the answer names none.
const CommitType* ParseCommitType(std::string_view answer);
