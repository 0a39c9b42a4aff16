#include "questionnaire/questions.h"

#include "base/white_space.h"
#include "questionnaire/prompts.h"
#include "questionnaire/scope_history.h"

namespace {

// The menu never changes, so it is put together once, with the type prompt
// after it, and goes out in a single write.
std::string MenuAndPrompt() {
  std::string text;
  for (size_t i = 0; i < CommitTypes.size(); ++i) {
    text += '[';
    text += std::to_string(i + 1);
    text += "] ";
    text += CommitTypes[i].Name;
    text += ":\t";
    text += CommitTypes[i].Description;
    text += '\n';
  }
  text += kTypePrompt;
  return text;
}

std::vector<std::string> TypeNames() {
  std::vector<std::string> names;
  names.reserve(CommitTypes.size());
  for (const CommitType& type : CommitTypes) names.emplace_back(type.Name);
  return names;
}

// At a terminal, Tab completes a type's name, and the scope question offers
// the scopes of the repository's recent commits.
constexpr Suggestions kTypeSuggestions = {TypeNames, false};
constexpr Suggestions kScopeSuggestions = {RecentScopes, true};

// One round of any question: prompt, line, trim, line break. Returns false
// when the input was already at its end, or a signal ended it (the editor
// has then put the cursor on a new row itself), or work beside the dialogue
// did (which then has the screen as it was before the prompt).
bool ReadAnswer(ConsoleReader& in, Output& out, std::string_view prompt, std::string* answer,
                const Suggestions* suggestions, const AnswerStart& start,
                PastedLineBreaks breaks = PastedLineBreaks::kSpace) {
  bool got = ReadAnswerLine(in, out, prompt, suggestions, answer, breaks, start);
  TrimSpace(answer);
  if (!in.interrupted_by && !in.stopped) NewLine(out);
  return got;
}

std::optional<std::string> InputRequired(ConsoleReader& in, Output& out, std::string_view prompt,
                                         const Suggestions* suggestions, const AnswerStart& start) {
  std::string answer;
  while (ReadAnswer(in, out, prompt, &answer, suggestions, start)) {
    if (!answer.empty()) return answer;
  }
  return std::nullopt;
}

// The optional answers are the message's paragraphs and footers, which may
// span lines: a pasted text keeps its line breaks there. The header's parts
// (type, scope, subject) stay on one line.
std::optional<std::string> InputOptional(ConsoleReader& in, Output& out, std::string_view prompt,
                                         const AnswerCheck& check, const AnswerStart& start) {
  std::string answer;
  while (ReadAnswer(in, out, prompt, &answer, nullptr, start, PastedLineBreaks::kLineFeed)) {
    if (answer.empty()) return std::nullopt;
    std::optional<std::string> refused = check ? check(answer) : std::nullopt;
    if (!refused) return answer;
    out.Write(*refused + "\n");
  }
  // The input was at its end already, or a signal ended it: no answer.
  return std::nullopt;
}

}  // namespace

void NewLine(Output& out) { out.Write("\n"); }

const CommitType* ParseCommitType(std::string_view answer) {
  std::string_view digits = answer;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  bool is_number = !digits.empty();
  size_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      is_number = false;
      break;
    }
    // Saturate: any value past the table is as wrong as a huge one.
    if (value <= CommitTypes.size()) value = value * 10 + (c - '0');
  }
  if (is_number) {
    if (negative || value < 1 || value > CommitTypes.size()) return nullptr;
    return &CommitTypes[value - 1];
  }
  for (const CommitType& type : CommitTypes) {
    if (type.Name == answer) return &type;
  }
  return nullptr;
}

const CommitType* InputType(ConsoleReader& in, Output& out, const AnswerStart& start) {
  static const std::string menu_and_prompt = MenuAndPrompt();
  std::string answer;
  while (ReadAnswer(in, out, menu_and_prompt, &answer, &kTypeSuggestions, start)) {
    if (const CommitType* type = ParseCommitType(answer)) return type;
  }
  return nullptr;
}

std::optional<std::string> InputScope(ConsoleReader& in, Output& out, const AnswerStart& start) {
  return InputRequired(in, out, kScopePrompt, &kScopeSuggestions, start);
}

std::optional<std::string> InputSubject(ConsoleReader& in, Output& out, const AnswerStart& start) {
  return InputRequired(in, out, kSubjectPrompt, nullptr, start);
}

std::optional<std::string> InputBody(ConsoleReader& in, Output& out, const AnswerCheck& check,
                                     const AnswerStart& start) {
  // The body is where a line break is first wanted: the editor says which
  // keys make one there.
  AnswerStart hinted = start;
  hinted.line_break_hint = kLineBreakHint;
  hinted.shift_enter_hint = kShiftEnterHint;
  return InputOptional(in, out, kBodyPrompt, check, hinted);
}

std::optional<std::string> InputBreakingChange(ConsoleReader& in, Output& out,
                                               const AnswerCheck& check, const AnswerStart& start) {
  return InputOptional(in, out, kBreakingChangePrompt, check, start);
}

std::optional<std::string> InputCloses(ConsoleReader& in, Output& out, const AnswerCheck& check,
                                       const AnswerStart& start) {
  return InputOptional(in, out, kClosesPrompt, check, start);
}
