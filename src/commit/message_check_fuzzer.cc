// Two properties of the commit-msg check:
//  - every message GenerateCommit lays out from answers the dialogue can
//    give (trimmed, one line each for the header's, required ones non-empty)
//    is accepted, comments stripped or not, without git's configuration;
//  - any file at all is read and judged without a crash, and a rejection's
//    place lies inside the line it marks.

#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "base/white_space.h"
#include "commit/commit_message.h"
#include "commit/message_check.h"
#include "commit/message_cleanup.h"
#include "commit/rejection_report.h"

namespace {

// The answers from the input's lines: a byte for the type, then scope and
// subject (one line each), then body, breaking change and closes, each up
// to a NUL byte so that they may span lines.
CommitAnswers AnswersFrom(std::string_view input) {
  CommitAnswers answers;
  answers.Type = &CommitTypes[static_cast<unsigned char>(input[0]) % CommitTypes.size()];
  input.remove_prefix(1);
  std::string fields[5];
  for (int i = 0; i < 5; ++i) {
    size_t end = input.find(i < 2 ? '\n' : '\0');
    fields[i] = std::string(TrimSpace(input.substr(0, end)));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  answers.Scope = fields[0].empty() ? std::string(1, 's') : fields[0];
  answers.Subject = fields[1].empty() ? std::string(1, 't') : fields[1];
  if (!fields[2].empty()) answers.Body = fields[2];
  if (!fields[3].empty()) answers.BreakingChange = fields[3];
  if (!fields[4].empty()) answers.Closes = fields[4];
  return answers;
}

void CheckComposed(std::string_view input) {
  std::string message = GenerateCommit(AnswersFrom(input));
  if (VerdictNeedsGitConfig(message)) abort();
  for (bool strip : {false, true}) {
    CleanupRules rules;
    rules.strip_comments = strip;
    if (CheckMessage(CleanedMessage(message, rules)).outcome != MessageVerdict::kAccepted) abort();
  }
}

void CheckAnyFile(std::string_view input) {
  CleanupRules rules;
  rules.strip_comments = input[0] & 1;
  if (input[0] & 2) rules.comment = ";";
  std::string cleaned = CleanedMessage(input.substr(1), rules);
  MessageVerdict verdict = CheckMessage(cleaned);
  if (verdict.outcome != MessageVerdict::kRejected) return;
  std::string_view header = std::string_view(cleaned).substr(0, cleaned.find('\n'));
  size_t limit = header.size();
  if (verdict.rule == MessageVerdict::kSecondLine) {
    std::string_view rest = std::string_view(cleaned).substr(header.size() + 1);
    limit = rest.find('\n');
    if (limit == 0 || limit == std::string_view::npos) abort();  // an empty second line is fine
  }
  if (verdict.rule == MessageVerdict::kNone || verdict.offset > limit) abort();
  if (RejectionReport(cleaned, verdict, "/f").empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckComposed(input);
  CheckAnyFile(input);
  return 0;
}
