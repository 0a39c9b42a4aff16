// Messages made from any answers the dialogue can give (trimmed, required
// ones non-empty, the header's on one line, the others with any line
// breaks) read back into those answers by ParseCommit.

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "base/white_space.h"
#include "commit/commit_message.h"

namespace {

bool Holds(const std::optional<std::string>& text, std::string_view mark) {
  return text && text->find(mark) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Five answers, each ended by a NUL byte.
  std::string fields[5];
  for (int i = 0; i < 5; ++i) {
    size_t end = input.find('\0');
    fields[i] = std::string(TrimSpace(input.substr(0, end)));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  // The header's answers are one line: a line break in them is a space.
  for (int i = 0; i < 2; ++i) {
    std::replace(fields[i].begin(), fields[i].end(), '\n', ' ');
    fields[i] = std::string(TrimSpace(fields[i]));
  }
  CommitAnswers answers;
  answers.Type = &CommitTypes[data[0] % CommitTypes.size()];
  answers.Scope = fields[0].empty() ? "s" : fields[0];
  answers.Subject = fields[1].empty() ? "t" : fields[1];
  if (!fields[2].empty()) answers.Body = fields[2];
  if (!fields[3].empty()) answers.BreakingChange = fields[3];
  if (!fields[4].empty()) answers.Closes = fields[4];

  std::string message = GenerateCommit(answers);
  std::optional<CommitAnswers> back = ParseCommit(message);
  if (!back) abort();
  if (GenerateCommit(*back) != message) abort();
  // Answers that hold none of the layout's marks are read back exactly.
  bool ambiguous = answers.Scope.find("): ") != std::string::npos;
  for (const std::optional<std::string>* text :
       {&answers.Body, &answers.BreakingChange, &answers.Closes})
    ambiguous = ambiguous || Holds(*text, "BREAKING CHANGE: ") || Holds(*text, "Closes fix ");
  if (!ambiguous &&
      (back->Type != answers.Type || back->Scope != answers.Scope ||
       back->Subject != answers.Subject || back->Body != answers.Body ||
       back->BreakingChange != answers.BreakingChange || back->Closes != answers.Closes))
    abort();
  return 0;
}
