#include "commit/message_cleanup.h"

#include <vector>

#include "base/plain_text.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCutText = " ------------------------ >8 ------------------------";
// What git's "auto" picks the comment character from, in its order.
constexpr std::string_view kAutoCommentChars = "#;@!$%^&|:";

// Calls |visit| with each line of |text| (the BOM at its start and CR before
// LF not part of it), without its line feed, until |visit| returns false.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!visit(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// White space at the end of a line, as git counts it (its isspace has
// neither vertical tab nor form feed).
bool IsGitSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && IsGitSpace(line.back())) line.remove_suffix(1);
  return line;
}

bool IsScissorsLine(std::string_view line, std::string_view comment) {
  return line.size() == comment.size() + kCutText.size() && line.starts_with(comment) &&
         line.substr(comment.size()) == kCutText;
}

// Whether |line| (not blank) could begin with a comment string worth
// considering: see VerdictNeedsGitConfig.
bool MayBeginWithComment(std::string_view line) {
  char c = line.front();
  bool ordinary = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '\t';
  return !ordinary;
}

bool IsBlank(std::string_view line) { return TrimLineEnd(line).empty(); }

// Whether |rest|, a line after its leading comment string, names |comment|
// the way git's comment block does in every language git speaks: quoted
// between marks that are neither letters, digits nor white space ('#', "#",
// „#“, «#», 「#」). A heading such as "## Notes" does not.
bool QuotesCommentString(std::string_view rest, std::string_view comment) {
  auto is_mark = [](char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             IsGitSpace(c));
  };
  for (size_t at = rest.find(comment); at != std::string_view::npos;
       at = rest.find(comment, at + 1)) {
    size_t after = at + comment.size();
    if (at > 0 && after < rest.size() && is_mark(rest[at - 1]) && is_mark(rest[after]) &&
        !rest.substr(0, at).ends_with(comment) && !rest.substr(after).starts_with(comment))
      return true;
  }
  return false;
}

// The comment character git's "auto" chose; see CleanupRulesFromGitConfig.
std::string AutoComment(bool editor_named, std::string_view file_text) {
  char scissors_char = 0, last_line_char = 0;
  bool begins[256] = {};
  ForEachLine(file_text, [&](std::string_view line) {
    if (line.empty()) return true;
    char first = line.front();
    begins[static_cast<unsigned char>(first)] = true;
    bool candidate = kAutoCommentChars.find(first) != std::string_view::npos;
    if (candidate && !scissors_char && IsScissorsLine(line, line.substr(0, 1)))
      scissors_char = first;
    if (!IsBlank(line)) last_line_char = candidate ? first : '\0';
    return true;
  });
  if (scissors_char) return std::string(1, scissors_char);
  if (last_line_char &&
      (editor_named || HoldsEditorsCommentBlock(file_text, std::string(1, last_line_char))))
    return std::string(1, last_line_char);
  for (char c : kAutoCommentChars) {
    if (!begins[static_cast<unsigned char>(c)]) return std::string(1, c);
  }
  return "#";  // git itself refuses to go on here
}

}  // namespace

CleanupRules DefaultCleanupRules(bool editor_ran) {
  CleanupRules rules;
  rules.strip_comments = editor_ran;
  return rules;
}

std::string CleanedMessage(std::string_view file_text, const CleanupRules& rules) {
  std::string message;
  size_t blank_lines = 0;
  ForEachLine(file_text, [&](std::string_view line) {
    if (IsScissorsLine(line, rules.comment)) return false;
    if (rules.strip_comments && line.starts_with(rules.comment)) return true;
    line = TrimLineEnd(line);
    if (line.empty()) {
      ++blank_lines;
      return true;
    }
    if (blank_lines > 0 && !message.empty()) message += '\n';
    blank_lines = 0;
    message += line;
    message += '\n';
    return true;
  });
  return message;
}

bool HoldsEditorsCommentBlock(std::string_view file_text, std::string_view comment) {
  bool found = false;
  ForEachLine(file_text, [&](std::string_view line) {
    found =
        IsScissorsLine(line, comment) ||
        (line.starts_with(comment) && QuotesCommentString(line.substr(comment.size()), comment));
    return !found;
  });
  return found;
}

bool EditorRan(std::string_view file_text, std::string_view comment, bool editor_named) {
  return editor_named || HoldsEditorsCommentBlock(file_text, comment);
}

bool VerdictNeedsGitConfig(std::string_view file_text) {
  bool needed = false;
  int lines_seen = 0;  // of the header and the line after it
  ForEachLine(file_text, [&](std::string_view line) {
    if (lines_seen == 0 && IsBlank(line)) return true;  // before the header
    if (!IsBlank(line) && MayBeginWithComment(line)) needed = true;
    return !needed && ++lines_seen < 2;
  });
  return needed;
}

CleanupRules CleanupRulesFromGitConfig(std::optional<std::string_view> config_output,
                                       bool editor_named, std::string_view file_text) {
  std::optional<std::string> cleanup, comment;
  std::string_view rest = config_output.value_or("");
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    std::string_view record = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    size_t newline = record.find('\n');
    if (newline == std::string_view::npos) continue;  // a key without a value: git's error
    std::string_view key = record.substr(0, newline), value = record.substr(newline + 1);
    if (key == "commit.cleanup") {
      cleanup = std::string(value);
    } else if ((key == "core.commentchar" || key == "core.commentstring") && !value.empty() &&
               value.find('\n') == std::string_view::npos) {
      comment = std::string(value);
    }
  }
  CleanupRules rules;
  if (comment) {
    rules.comment =
        EqualsIgnoringAsciiCase(*comment, "auto") ? AutoComment(editor_named, file_text) : *comment;
  }
  rules.strip_comments = EditorRan(file_text, rules.comment, editor_named);
  if (cleanup == "strip") rules.strip_comments = true;
  if (cleanup == "whitespace" || cleanup == "verbatim" || cleanup == "scissors")
    rules.strip_comments = false;
  return rules;
}
