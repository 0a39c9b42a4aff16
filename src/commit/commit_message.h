#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/commit_types.h"

// Lays the answers out as a commit message:
//   type(scope): subject\n\n
//   [body\n\n]
//   [BREAKING CHANGE: text\n\n]
//   [Closes fix text]            (no line feed after it)
// Answers go in as they are: no wrapping, escaping or change of case.
std::string GenerateCommit(const CommitAnswers& answers);

// GenerateCommit's inverse: the answers that |message|, laid out exactly as
// GenerateCommit lays them out, was made from. The type comes back by its
// name; the scope is what stands before the first "): " after its first byte. Where
// answers themselves hold a layout's marks (a body paragraph that begins
// "BREAKING CHANGE: ", say) there is more than one reading; the one given
// always lays out as |message| again. Nothing for a message not in the
// layout: another header, an empty scope or subject, a header of more than
// one line, a missing blank line.
std::optional<CommitAnswers> ParseCommit(std::string_view message);

// A message as git stored it after `git commit -F` (its blank lines at the
// end cut to one line feed), read back: the answers, and the trailers
// (Signed-off-by:, Co-authored-by: and the like) that `git commit -s`, a
// person or a tool put after the layout's last part. Those are no answer:
// they go back after the new answers as they were, and no question shows
// them (where Ctrl-U would delete a sign-off).
struct CommittedMessage {
  CommitAnswers answers;
  // The trailer lines as stored, without the line feed at the end; empty
  // if there are none.
  std::string trailers;
  // They stood right under the closes footer's lines rather than in a
  // paragraph of their own.
  bool trailers_in_footer = false;
};
// Nothing for a message not in the layout once its trailers are off.
std::optional<CommittedMessage> ParseCommittedMessage(std::string_view message);

// |message| (as GenerateCommit gave it) with |read|'s trailers put back
// after it, where they stood: under the footer if they were there and it
// is still there, else as a paragraph of their own.
std::string WithTrailers(std::string message, const CommittedMessage& read);
