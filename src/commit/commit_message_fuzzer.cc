// Messages made from any answers the dialogue can give (trimmed, one line
// each, required ones non-empty) read back into those answers.

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/white_space.h"
#include "commit/commit_message.h"

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Splits a message back into answers. Where the layout is ambiguous (a scope
// holding "): ", a lone body that begins like a breaking change) it reads it
// one way; the caller then only checks that the reading lays out the same.
std::optional<CommitAnswers> ReadBack(std::string_view message) {
  CommitAnswers a;
  size_t header_end = message.find("\n\n");
  if (header_end == std::string_view::npos) return std::nullopt;
  std::string_view header = message.substr(0, header_end);
  for (const CommitType& t : CommitTypes) {
    if (StartsWith(header, std::string(t.Name) + "(")) a.Type = &t;
  }
  if (!a.Type) return std::nullopt;
  header.remove_prefix(a.Type->Name.size() + 1);
  size_t close = header.find("): ");
  if (close == std::string_view::npos) return std::nullopt;
  a.Scope = header.substr(0, close);
  a.Subject = header.substr(close + 3);

  std::vector<std::string_view> paragraphs;
  std::string_view rest = message.substr(header_end + 2);
  while (!rest.empty()) {
    size_t end = rest.find("\n\n");
    if (end == std::string_view::npos) {
      if (!StartsWith(rest, "Closes fix ")) return std::nullopt;
      a.Closes = std::string(rest.substr(11));
      break;
    }
    paragraphs.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  if (paragraphs.size() > 2) return std::nullopt;
  if (!paragraphs.empty() && StartsWith(paragraphs.back(), "BREAKING CHANGE: ")) {
    a.BreakingChange = std::string(paragraphs.back().substr(17));
    paragraphs.pop_back();
  }
  if (!paragraphs.empty()) a.Body = std::string(paragraphs.front());
  if (paragraphs.size() == 2) return std::nullopt;
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string fields[5];
  for (int i = 0; i < 5; ++i) {
    size_t nl = input.find('\n');
    fields[i] = std::string(TrimSpace(input.substr(0, nl)));
    input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  }
  CommitAnswers answers;
  answers.Type = &CommitTypes[data[0] % CommitTypes.size()];
  answers.Scope = fields[0].empty() ? "s" : fields[0];
  answers.Subject = fields[1].empty() ? "t" : fields[1];
  if (!fields[2].empty()) answers.Body = fields[2];
  if (!fields[3].empty()) answers.BreakingChange = fields[3];
  if (!fields[4].empty()) answers.Closes = fields[4];

  std::string message = GenerateCommit(answers);
  std::optional<CommitAnswers> back = ReadBack(message);
  if (!back) abort();
  if (GenerateCommit(*back) != message) abort();
  bool ambiguous = answers.Scope.find("): ") != std::string::npos ||
                   (answers.Body && StartsWith(*answers.Body, "BREAKING CHANGE: "));
  if (!ambiguous &&
      (back->Type != answers.Type || back->Scope != answers.Scope ||
       back->Subject != answers.Subject || back->Body != answers.Body ||
       back->BreakingChange != answers.BreakingChange || back->Closes != answers.Closes))
    abort();
  return 0;
}
