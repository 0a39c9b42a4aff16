// tijiao: asks for the parts of a commit message, lays them out and commits
// them with git.

#include <fcntl.h>
#include <unistd.h>

#include "base/signals.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "commit/commit_message.h"
#include "commit/git_commit.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/questions.h"

namespace {

// A closed standard descriptor would be handed to the next file we open, and
// the prompts would land in the message file or git's pipe. Keep 0, 1 and 2
// taken by the null device instead.
void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null = open("/dev/null", O_RDWR);
    if (null < 0) return;
    if (null > 2) {
      close(null);
      return;
    }
  }
}

// Asks the six questions in order. Returns false if the input ended before
// the required answers were all given.
bool AskQuestions(CommitAnswers* answers) {
  ConsoleReader& in = consoleReader;
  const int out = STDOUT_FILENO;
  answers->Type = InputType(in, out);
  if (!answers->Type) return false;
  std::optional<std::string> scope = InputScope(in, out);
  if (!scope) return false;
  answers->Scope = std::move(*scope);
  std::optional<std::string> subject = InputSubject(in, out);
  if (!subject) return false;
  answers->Subject = std::move(*subject);
  answers->Body = InputBody(in, out);
  answers->BreakingChange = InputBreakingChange(in, out);
  answers->Closes = InputCloses(in, out);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Linked as git's commit-msg hook, the program is the message check.
  if (argc > 0 && IsCommitMsgHookName(argv[0])) return CommitMsgHookMain(argc, argv);
  KeepStandardDescriptorsOpen();

  FlagParse parse = ParseFlags(argc, argv);
  if (parse.outcome != FlagParse::kOk) {
    std::string text;
    if (parse.outcome == FlagParse::kError) text = parse.error + "\n";
    text += UsageListing(argc > 0 ? argv[0] : "tijiao");
    WriteAll(STDERR_FILENO, text);
    return parse.outcome == FlagParse::kHelp ? 0 : 2;
  }
  if (parse.options.author) {
    Author();
    return 0;
  }

  CommitAnswers answers;
  if (!AskQuestions(&answers)) {
    WriteAll(STDOUT_FILENO, "输入已结束, 未提交\n");
    return 1;
  }

  CommitOutcome outcome = GitCommit(GenerateCommit(answers), parse.options.amend, parse.options.S);
  for (const Failure& failure : outcome.failures) WriteAll(STDOUT_FILENO, failure.text + "\n");
  // Interrupted: git has ended and the file is gone; end as the signal asks.
  if (outcome.signal) DieBySignal(outcome.signal);
  // git's own status says most; a failure of ours on top of a clean git
  // (the file could not be removed, say) still makes the run unclean.
  if (outcome.git_status && *outcome.git_status != 0) return *outcome.git_status;
  return outcome.failures.empty() ? 0 : 1;
}
