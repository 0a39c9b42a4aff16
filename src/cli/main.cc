// tijiao: asks for the parts of a commit message, lays them out and commits
// them with git.

#include <fcntl.h>
#include <unistd.h>

#include "base/display_text.h"
#include "base/output.h"
#include "base/shell_word.h"
#include "base/signals.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "cli/prepare_commit_msg_hook.h"
#include "cli/program_role.h"
#include "commit/commit_message.h"
#include "commit/git_commit.h"
#include "commit/git_query.h"
#include "commit/kept_message.h"
#include "commit/repository_check.h"
#include "commit/staged_check.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/dialogue.h"
#include "questionnaire/prompts.h"
#include "terminal/terminal.h"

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
  for (const MaybeFailure& failure :
       {MaybeFailure(standardOutput.failure()), MaybeFailure(git_output)}) {
    if (failure) said += "tijiao: " + failure->text + "\n";
  }
  if (said.empty()) return false;
  (void)WriteAll(STDERR_FILENO, said);  // nowhere left to say it otherwise
  return true;
}

// A path as the user is shown it: nothing in it can act on the terminal, and
// it is one word for the shell as it stands.
std::string ShownPath(std::string_view path) { return ShellWord(SanitizeForDisplay(path)); }

// The answers of the message kept in |git_dir| after git refused it, if it
// is in tijiao's layout; said before the first question if so.
std::optional<CommitAnswers> OfferKeptAnswers(const std::string& git_dir, Output& out) {
  std::optional<std::string> kept = ReadKeptMessage(git_dir);
  std::optional<CommitAnswers> answers = kept ? ParseCommit(*kept) : std::nullopt;
  if (answers)
    out.Write(std::string(kRecallOffered) + ShownPath(KeptMessagePath(git_dir)) +
              std::string(kRecallOfferedEnd));
  return answers;
}

// The answers of HEAD's message, the one an amendment replaces, if it is
// in tijiao's layout.
std::optional<CommitAnswers> HeadAnswers() {
  std::optional<std::string> message = HeadMessage();
  if (!message) return std::nullopt;
  return ParseCommittedMessage(*message);
}

// git is asked whether anything is staged once the first prompt is shown,
// and if it has found nothing by the time the scope question comes, one line
// says so first.
class NothingStagedHint final : public DialogueAside {
 public:
  void Start() override { staged_.Start(); }
  std::string BeforeScope() override {
    return staged_.TakeAnswer() ? std::string(kNothingStaged) : std::string();
  }

 private:
  StagedCheck staged_;
};

// After a commit at a terminal: a message git refused is kept in the git
// directory, and said where, with the command that commits it by hand; a
// commit that went through leaves no kept message behind.
void KeepOrForget(const std::string& git_dir, std::string_view message, bool committed, Output& out,
                  std::vector<Failure>* failures) {
  if (committed) {
    if (MaybeFailure removed = RemoveKeptMessage(git_dir)) failures->push_back(std::move(*removed));
    return;
  }
  if (MaybeFailure kept = KeepMessage(git_dir, message)) {
    out.Write(kept->text + "\n");
    return;
  }
  std::string path = ShownPath(KeptMessagePath(git_dir));
  out.Write(std::string(kKeptMessageAt) + path + std::string(kKeptMessageCommitBy) + path +
            std::string(kKeptMessageEnd));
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
  // At a terminal a person is about to type: git is asked first whether a
  // commit can be made here at all, and a refusal is git's, before any
  // question. On a pipe the run stays what it always was, git's refusal
  // coming after the answers.
  bool at_terminal = isatty(in.fd) && isatty(out.fd());
  RepositoryCheck repository;
  if (at_terminal) {
    repository = CheckRepository(parse.options.amend);
    if (repository.status != 0) {
      out.Write(repository.said);
      ReportLostOutput(std::nullopt);
      return repository.status;
    }
  }
  CommitAnswers answers;
  DialogueOptions dialogue;
  // At a terminal (and not to amend, nor to conclude a merge, where nothing
  // staged is no news), git is asked whether anything is staged. Not on a
  // pipe: there the dialogue is the same bytes whatever the index.
  NothingStagedHint nothing_staged;
  if (!parse.options.amend && !repository.merging && at_terminal) dialogue.aside = &nothing_staged;
  // In the line editor, what was typed before is offered again: the answers
  // of a message git refused, and to amend, those of the commit amended.
  std::optional<CommitAnswers> kept, amended;
  if (at_terminal && UseLineEditor(in.fd, out.fd())) {
    if (!repository.git_dir.empty()) kept = OfferKeptAnswers(repository.git_dir, out);
    if (parse.options.amend) amended = HeadAnswers();
  }
  if (kept) dialogue.recalled = &*kept;
  if (amended) dialogue.filled = &*amended;
  if (!AskQuestions(in, out, &answers, dialogue)) {
    // Interrupted at a question: the editor has put the terminal back.
    if (in.interrupted_by) DieBySignal(in.interrupted_by);
    out.Write(kInputEnded);
    ReportLostOutput(std::nullopt);
    return 1;
  }

  std::string message = GenerateCommit(answers);
  CommitOutcome outcome = GitCommit(message, parse.options.amend, parse.options.S, out);
  for (const Failure& failure : outcome.failures) out.Write(failure.text + "\n");
  if (!repository.git_dir.empty()) {
    bool committed = outcome.git_status && *outcome.git_status == 0;
    std::vector<Failure> failures;
    KeepOrForget(repository.git_dir, message, committed, out, &failures);
    for (const Failure& failure : failures) out.Write(failure.text + "\n");
    outcome.failures.insert(outcome.failures.end(), failures.begin(), failures.end());
  }
  // Interrupted: git has ended and the file is gone; end as the signal asks.
  if (outcome.signal) DieBySignal(outcome.signal);
  bool lost = ReportLostOutput(outcome.output_failure);
  // git's own status says most; a failure of ours on top of a clean git
  // (the file could not be removed, or its output lost, say) still makes
  // the run unclean.
  if (outcome.git_status && *outcome.git_status != 0) return *outcome.git_status;
  return outcome.failures.empty() && !lost ? 0 : 1;
}
