#include "questionnaire/questions.h"

#include <unistd.h>

#include "base/white_space.h"
#include "questionnaire/control_characters.h"
#include "questionnaire/prompts.h"
#include "questionnaire/scope_history.h"

namespace {

// The menu never changes within a run: it is put together once per
// question asked, and goes out with the type prompt in a single write.
std::string Menu() {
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
  return text;
}

std::vector<std::string> TypeNames() {
  std::vector<std::string> names;
  names.reserve(CommitTypes.size());
  for (const CommitType& type : CommitTypes) names.emplace_back(type.Name);
  return names;
}

// At a terminal, Tab completes a type's name, and the scope question offers
// the scopes of the repository's recent commits, fetched from the type
// question on.
constexpr Suggestions kTypeSuggestions = {TypeNames, false, nullptr, &scopeScan};
constexpr Suggestions kScopeSuggestions = {nullptr, true, &scopeScan};

bool NamesAType(std::string_view answer) { return ParseCommitType(answer) != nullptr; }

// (Views into the answers themselves: "" beside a std::string would make a
// temporary copy to point into.)
std::string_view Text(const std::optional<std::string>& answer) {
  return answer ? std::string_view(*answer) : std::string_view();
}

}  // namespace

// The dialogue, one row a question, in the order asked.
constexpr std::array<Question, kQuestionCount> Questions = {{
    {.id = QuestionId::kType,
     .prompt = kTypePrompt,
     .menu = true,
     .required = true,
     .takes = NamesAType,
     .suggestions = &kTypeSuggestions,
     .in_answers =
         [](const CommitAnswers& a) { return a.Type ? a.Type->Name : std::string_view(); },
     .put = [](std::string&& answer, CommitAnswers* a) { a->Type = ParseCommitType(answer); }},
    {.id = QuestionId::kScope,
     .prompt = kScopePrompt,
     .required = true,
     .suggestions = &kScopeSuggestions,
     .in_answers = [](const CommitAnswers& a) -> std::string_view { return a.Scope; },
     .put = [](std::string&& answer, CommitAnswers* a) { a->Scope = std::move(answer); }},
    {.id = QuestionId::kSubject,
     .prompt = kSubjectPrompt,
     .required = true,
     .in_answers = [](const CommitAnswers& a) -> std::string_view { return a.Subject; },
     .put = [](std::string&& answer, CommitAnswers* a) { a->Subject = std::move(answer); }},
    {.id = QuestionId::kBody,
     .prompt = kBodyPrompt,
     .line_breaks = true,
     .hints_line_breaks = true,
     .in_answers = [](const CommitAnswers& a) { return Text(a.Body); },
     .put = [](std::string&& answer, CommitAnswers* a) { a->Body = std::move(answer); }},
    {.id = QuestionId::kBreakingChange,
     .prompt = kBreakingChangePrompt,
     .line_breaks = true,
     .in_answers = [](const CommitAnswers& a) { return Text(a.BreakingChange); },
     .put = [](std::string&& answer, CommitAnswers* a) { a->BreakingChange = std::move(answer); }},
    {.id = QuestionId::kCloses,
     .prompt = kClosesPrompt,
     .line_breaks = true,
     .in_answers = [](const CommitAnswers& a) { return Text(a.Closes); },
     .put = [](std::string&& answer, CommitAnswers* a) { a->Closes = std::move(answer); }},
}};

// QuestionOf finds a row by its place.
static_assert([] {
  for (size_t i = 0; i < Questions.size(); ++i) {
    if (static_cast<size_t>(Questions[i].id) != i) return false;
  }
  return true;
}());

std::optional<std::string> Ask(ConsoleReader& in, Output& out, const Question& question,
                               const AnswerCheck& check, const AnswerStart& start) {
  const std::string prompt =
      question.menu ? Menu() + std::string(question.prompt) : std::string(question.prompt);
  AnswerStart first = start;
  if (question.hints_line_breaks) {
    first.line_break_hint = kLineBreakHint;
    first.shift_enter_hint = kShiftEnterHint;
  }
  EditOptions editing{
      .prompt = prompt,
      .suggestions = question.suggestions,
      .breaks = question.line_breaks ? PastedLineBreaks::kLineFeed : PastedLineBreaks::kSpace,
      .start = first,
  };
  std::string answer, refused_answer;
  // The scope question is the last to offer the scopes: the scan ends with it.
  struct StopFeedAfter {
    const Suggestions* suggestions;
    ~StopFeedAfter() {
      if (suggestions && suggestions->feed) suggestions->feed->Stop();
    }
  } stop_feed{question.suggestions};
  // Each round: prompt, line, trim, line break. It ends when the input was
  // already at its end, or a signal ended it (the editor has then put the
  // cursor on a new row itself), or work beside the dialogue did (which
  // then has the screen as it was before the prompt).
  //
  // At a terminal an answer that holds control characters (a paste brought
  // them) is refused with a line that names them, and the question asks
  // again, its line starting with that answer, where the editor draws each
  // as a mark to delete: nothing typed is lost, and nothing that acts on a
  // terminal reaches the message. A pipe's bytes go in as they come, as
  // they always have (a script may mean them).
  for (;;) {
    bool got = ReadAnswerLine(in, out, editing, &answer);
    TrimSpace(&answer);
    if (!in.interrupted_by && !in.stopped) NewLine(out);
    if (!got) return std::nullopt;
    editing.start = first;
    if (isatty(in.fd)) {
      bool in_editor = in.mode == ConsoleReader::Mode::kEditor;
      if (std::optional<std::string> controls = RefusedControls(answer, in_editor)) {
        out.Write(std::string(kControlsRefused) + *controls +
                  std::string(in_editor ? kControlsRefusedEdit : kControlsRefusedRetype));
        refused_answer = std::move(answer);  // the next round's line points into it
        editing.start.text = refused_answer;
        editing.start.above = {};  // what is above the line now is that refusal
        continue;
      }
    }
    if (answer.empty()) {
      if (question.required) continue;
      return std::nullopt;
    }
    if (question.takes && !question.takes(answer)) continue;
    std::optional<std::string> refused = check ? check(answer) : std::nullopt;
    if (!refused) return answer;
    out.Write(*refused + "\n");
  }
}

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
