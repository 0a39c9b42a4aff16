// tijiao: asks for the parts of a commit message, lays them out and commits
// them with git.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "base/output.h"
#include "base/signals.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "cli/prepare_commit_msg_hook.h"
#include "cli/program_role.h"
#include "commit/commit_message.h"
#include "commit/git_commit.h"
#include "commit/staged_check.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/dialogue.h"
#include "questionnaire/prompts.h"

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
      (void)close(null);  // 0 to 2 are all open after all; nothing was changed
      return;
    }
  }
}

// What of the run's own output could not be written to standard output, or
// of git's read from its pipe: said once, at the end, where it can still be
// seen. Returns whether there was anything to say.
bool ReportLostOutput(const std::optional<Failure>& git_output) {
  std::string said;
  for (const MaybeFailure& failure : {standardOutput.failure(), git_output}) {
    if (failure) said += "tijiao: " + failure->text + "\n";
  }
  if (said.empty()) return false;
  (void)WriteAll(STDERR_FILENO, said);  // nowhere left to say it otherwise
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Started as one of git's hooks (a link by that name): that is all the
  // run does. A hook that only steps aside must cost no more than starting.
  switch (RoleFromName(argc > 0 ? argv[0] : "")) {
    case ProgramRole::kPrepareCommitMsgHook: return PrepareCommitMsgHookMain(argc, argv);
    case ProgramRole::kCommitMsgHook: return CommitMsgHookMain(argc, argv);
    case ProgramRole::kDialogue: break;
  }
  KeepStandardDescriptorsOpen();

  FlagParse parse = ParseFlags(argc, argv);
  if (parse.outcome != FlagParse::kOk) {
    std::string text;
    if (parse.outcome == FlagParse::kError) text = parse.error + "\n";
    text += UsageListing(argc > 0 ? argv[0] : "tijiao");
    (void)WriteAll(STDERR_FILENO, text);  // the status says it as well
    return parse.outcome == FlagParse::kHelp ? 0 : 2;
  }
  if (parse.options.author) {
    Author();
    return ReportLostOutput(std::nullopt) ? 1 : 0;
  }

  ConsoleReader& in = consoleReader;
  Output& out = standardOutput;
  // At a terminal (and not to amend, where nothing staged is no news), git
  // is asked whether anything is staged once the first prompt is shown.
  // Not on a pipe: there the dialogue is the same bytes whatever the index.
  sigset_t mask;
  sigemptyset(&mask);
  bool ask_staged = !parse.options.amend && isatty(in.fd) && isatty(out.fd()) &&
                    sigprocmask(SIG_BLOCK, nullptr, &mask) == 0;
  StagedCheck staged(mask);
  if (ask_staged)
    in.once_prompted = {[](void* check) { static_cast<StagedCheck*>(check)->Start(); }, &staged};
  CommitAnswers answers;
  DialogueOptions dialogue;
  // If git has found nothing staged by the time the scope question comes,
  // one line says so first.
  if (ask_staged)
    dialogue.before_scope = [&staged] {
      return staged.TakeAnswer() ? std::string(kNothingStaged) : std::string();
    };
  if (!AskQuestions(in, out, &answers, dialogue)) {
    // Interrupted at a question: the editor has put the terminal back.
    if (in.interrupted_by) DieBySignal(in.interrupted_by);
    out.Write(kInputEnded);
    ReportLostOutput(std::nullopt);
    return 1;
  }

  CommitOutcome outcome =
      GitCommit(GenerateCommit(answers), parse.options.amend, parse.options.S, out);
  for (const Failure& failure : outcome.failures) out.Write(failure.text + "\n");
  // Interrupted: git has ended and the file is gone; end as the signal asks.
  if (outcome.signal) DieBySignal(outcome.signal);
  bool lost = ReportLostOutput(outcome.output_failure);
  // git's own status says most; a failure of ours on top of a clean git
  // (the file could not be removed, or its output lost, say) still makes
  // the run unclean.
  if (outcome.git_status && *outcome.git_status != 0) return *outcome.git_status;
  return outcome.failures.empty() && !lost ? 0 : 1;
}
