#include "commit/commit_message.h"

#include <algorithm>

namespace {
constexpr std::string_view kBreakingChange = "BREAKING CHANGE: ";
constexpr std::string_view kCloses = "Closes fix ";
}  // namespace

std::string GenerateCommit(const CommitAnswers& answers) {
  // Sized once: a pasted answer can be hundreds of megabytes, and growing
  // past it would hold it twice more for a moment.
  size_t size = answers.Type->Name.size() + answers.Scope.size() + answers.Subject.size() + 6;
  if (answers.Body) size += answers.Body->size() + 2;
  if (answers.BreakingChange) size += kBreakingChange.size() + answers.BreakingChange->size() + 2;
  if (answers.Closes) size += kCloses.size() + answers.Closes->size();
  std::string message;
  message.reserve(size);
  message += answers.Type->Name;
  message += '(';
  message += answers.Scope;
  message += "): ";
  message += answers.Subject;
  message += "\n\n";
  if (answers.Body) {
    message += *answers.Body;
    message += "\n\n";
  }
  if (answers.BreakingChange) {
    message += kBreakingChange;
    message += *answers.BreakingChange;
    message += "\n\n";
  }
  if (answers.Closes) {
    message += kCloses;
    message += *answers.Closes;
  }
  return message;
}

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Where the last paragraph of |text| before |before| that begins with
// |mark| starts, or npos. A paragraph begins |text|, or follows a blank line
// that ends a non-empty line: what stands before it is then a whole answer,
// which neither starts nor ends with a line break. One backward scan.
size_t LastParagraphStarting(std::string_view text, std::string_view mark, size_t before) {
  for (size_t at = std::min(before, text.size()); at-- > 0;) {
    bool starts = at == 0 ||
                  (at >= 3 && text[at - 3] != '\n' && text[at - 2] == '\n' && text[at - 1] == '\n');
    if (starts && text.substr(at).starts_with(mark)) return at;
  }
  return std::string_view::npos;
}

// |paragraphs| (empty, or ending with a blank line, and not starting with a
// line break) as a body and a breaking change, either of them absent. Where
// answers hold the mark themselves, the last paragraph that begins with it
// and has text after it is the breaking change. Whatever stands before a
// paragraph start is a body, so the first such paragraph is the reading:
// no candidate is tried and given up, and the parse stays one scan.
bool ReadBodyAndBreakingChange(std::string_view paragraphs, CommitAnswers* answers) {
  if (paragraphs.empty()) return true;
  if (!EndsWith(paragraphs, "\n\n")) return false;
  const size_t size = paragraphs.size();
  // The text after the mark, less the blank line, must not be empty.
  const size_t room = kBreakingChange.size() + 2;
  size_t at = size > room ? LastParagraphStarting(paragraphs, kBreakingChange, size - room)
                          : std::string_view::npos;
  if (at == std::string_view::npos) {
    // All of it is the body, which must not end with a line break.
    std::string_view body = paragraphs.substr(0, size - 2);
    if (body.empty() || body.back() == '\n') return false;
    answers->Body = std::string(body);
    return true;
  }
  if (at > 0) answers->Body = std::string(paragraphs.substr(0, at - 2));
  size_t text = at + kBreakingChange.size();
  answers->BreakingChange = std::string(paragraphs.substr(text, size - 2 - text));
  return true;
}

}  // namespace

std::optional<CommitAnswers> ParseCommit(std::string_view message) {
  CommitAnswers answers;
  size_t header_end = message.find("\n\n");
  if (header_end == std::string_view::npos) return std::nullopt;
  std::string_view header = message.substr(0, header_end);
  if (header.find('\n') != std::string_view::npos) return std::nullopt;
  for (const CommitType& type : CommitTypes) {
    if (header.starts_with(type.Name) && header.substr(type.Name.size(), 1) == "(")
      answers.Type = &type;
  }
  if (!answers.Type) return std::nullopt;
  header.remove_prefix(answers.Type->Name.size() + 1);
  // The scope is never empty: a "): " at its very start is part of it.
  size_t close = header.find("): ", 1);
  if (close == std::string_view::npos || close + 3 == header.size()) return std::nullopt;
  answers.Scope = header.substr(0, close);
  answers.Subject = header.substr(close + 3);

  // What follows the header's blank line: paragraphs that each end with a
  // blank line, then the closes footer, which alone ends without one.
  std::string_view rest = message.substr(header_end + 2);
  // No part of the layout begins with a line break: a message whose first
  // paragraph does has no reading at all. Once that is ruled out, whatever
  // stands before a paragraph start is a body, and each part is found by
  // one scan back from the end, never by trying readings in turn (which
  // took seconds for a message of thousands of footers).
  if (!rest.empty() && rest.front() == '\n') return std::nullopt;
  if (rest.empty() || EndsWith(rest, "\n\n")) {
    if (!ReadBodyAndBreakingChange(rest, &answers)) return std::nullopt;
    return answers;
  }
  // The last footer with text after its mark.
  size_t at = rest.size() > kCloses.size()
                  ? LastParagraphStarting(rest, kCloses, rest.size() - kCloses.size())
                  : std::string_view::npos;
  if (at == std::string_view::npos || !ReadBodyAndBreakingChange(rest.substr(0, at), &answers))
    return std::nullopt;
  answers.Closes = std::string(rest.substr(at + kCloses.size()));
  return answers;
}

namespace {

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "Token: value", as git's trailers are: a token of letters, digits and
// hyphens, a colon right after it, then white space or the line's end.
// "BREAKING CHANGE: " and "Closes fix " hold a space: never trailers.
bool IsTrailerLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (IsAsciiAlnum(line[i]) || (i > 0 && line[i] == '-'))) ++i;
  if (i == 0 || i == line.size() || line[i] != ':') return false;
  return i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t';
}

// A trailer's value folded onto the next line begins with white space.
bool IsFoldedLine(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// Where the trailers at the end of |message| (its line feeds at the end
// cut) begin, or npos: the earliest line of the run of trailer, folded and
// blank lines that ends the message which is a trailer line and begins a
// paragraph, or follows the closes footer's own lines directly (git's
// `commit -s` adds a paragraph of its own; a person or a tool often writes
// them under the footer). |in_footer| says which.
size_t TrailersStart(std::string_view message, bool* in_footer) {
  size_t split = std::string_view::npos;
  size_t end = message.size();
  size_t first_of_run = end;  // the first line of the run found so far
  while (end > 0) {
    size_t start = message.rfind('\n', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::string_view line = message.substr(start, end - start);
    if (!line.empty() && !IsFoldedLine(line) && !IsTrailerLine(line)) break;
    first_of_run = start;
    if (IsTrailerLine(line) && start >= 2 && message[start - 2] == '\n') {
      split = start;  // after a blank line: a paragraph of trailers
      *in_footer = false;
    }
    if (start == 0) return std::string_view::npos;  // the header itself
    end = start - 1;
  }
  // The run directly under a non-empty line: that line's paragraph may be
  // the footer, whose answer the trailers then follow.
  if (first_of_run < message.size() && first_of_run > 0 && end > 0 &&
      IsTrailerLine(
          message.substr(first_of_run, message.find('\n', first_of_run) - first_of_run))) {
    size_t paragraph = message.rfind("\n\n", end);
    paragraph = paragraph == std::string_view::npos ? 0 : paragraph + 2;
    if (paragraph > 0 && message.substr(paragraph).starts_with(kCloses)) {
      *in_footer = true;
      return first_of_run;
    }
  }
  return split;
}

// The answers of a message as git stored it, trailers already taken off.
std::optional<CommitAnswers> ParseStoredLayout(std::string_view message) {
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string laid_out(message);
  // Only the closes footer ends without a blank line of its own.
  if (LastParagraphStarting(message, kCloses, message.size()) == std::string_view::npos ||
      message.find("\n\n") == std::string_view::npos)
    laid_out += "\n\n";
  return ParseCommit(laid_out);
}

}  // namespace

std::optional<CommittedMessage> ParseCommittedMessage(std::string_view message) {
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  CommittedMessage read;
  size_t trailers = TrailersStart(message, &read.trailers_in_footer);
  if (trailers != std::string_view::npos) {
    read.trailers = std::string(message.substr(trailers));
    message = message.substr(0, trailers);
  }
  std::optional<CommitAnswers> answers = ParseStoredLayout(message);
  if (!answers) return std::nullopt;
  read.answers = std::move(*answers);
  return read;
}

std::string WithTrailers(std::string message, const CommittedMessage& read) {
  if (read.trailers.empty()) return message;
  // A message that ends with a blank line (no footer) takes them as a
  // paragraph of their own, and so does one whose trailers stood apart.
  if (!EndsWith(message, "\n\n")) message += read.trailers_in_footer ? "\n" : "\n\n";
  message += read.trailers;
  return message;
}
