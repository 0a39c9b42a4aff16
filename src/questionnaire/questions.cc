#include "questionnaire/questions.h"

#include "base/white_space.h"
#include "base/write_all.h"
#include "questionnaire/scope_history.h"

namespace {

constexpr std::string_view kTypePrompt = "选择或输入一个提交类型(必填): ";
constexpr std::string_view kScopePrompt = "说明本次提交的影响范围(必填): ";
constexpr std::string_view kSubjectPrompt = "对本次提交进行简短描述(必填): ";
constexpr std::string_view kBodyPrompt = "对本次提交进行完整描述(选填): ";
constexpr std::string_view kBreakingChangePrompt =
    "如果当前代码版本与上一版本不兼容, 对变动、变动的理由及迁移的方法进行描述(选填): ";
constexpr std::string_view kClosesPrompt = "如果本次提交针对某个issue, 列出关闭的issues(选填): ";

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

std::vector<std::string> TypeNames(const sigset_t&) {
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
// when the input was already at its end.
bool ReadAnswer(ConsoleReader& in, int out, std::string_view prompt, std::string* answer,
                const Suggestions* suggestions = nullptr) {
  bool got = ReadAnswerLine(in, out, prompt, suggestions, answer);
  TrimSpace(answer);
  NewLine(out);
  return got;
}

std::optional<std::string> InputRequired(ConsoleReader& in, int out, std::string_view prompt,
                                         const Suggestions* suggestions = nullptr) {
  std::string answer;
  while (ReadAnswer(in, out, prompt, &answer, suggestions)) {
    if (!answer.empty()) return answer;
  }
  return std::nullopt;
}

std::optional<std::string> InputOptional(ConsoleReader& in, int out, std::string_view prompt) {
  std::string answer;
  ReadAnswer(in, out, prompt, &answer);
  if (answer.empty()) return std::nullopt;
  return answer;
}

}  // namespace

void NewLine(int out) { WriteAll(out, "\n"); }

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

const CommitType* InputType(ConsoleReader& in, int out) {
  static const std::string menu_and_prompt = MenuAndPrompt();
  std::string answer;
  while (ReadAnswer(in, out, menu_and_prompt, &answer, &kTypeSuggestions)) {
    if (const CommitType* type = ParseCommitType(answer)) return type;
  }
  return nullptr;
}

std::optional<std::string> InputScope(ConsoleReader& in, int out) {
  return InputRequired(in, out, kScopePrompt, &kScopeSuggestions);
}

std::optional<std::string> InputSubject(ConsoleReader& in, int out) {
  return InputRequired(in, out, kSubjectPrompt);
}

std::optional<std::string> InputBody(ConsoleReader& in, int out) {
  return InputOptional(in, out, kBodyPrompt);
}

std::optional<std::string> InputBreakingChange(ConsoleReader& in, int out) {
  return InputOptional(in, out, kBreakingChangePrompt);
}

std::optional<std::string> InputCloses(ConsoleReader& in, int out) {
  return InputOptional(in, out, kClosesPrompt);
}
