// tijiao: asks for the parts of a commit message, lays them out and commits
// them with git.

#include <fcntl.h>
#include <unistd.h>

#include "base/display_text.h"
#include "base/output.h"
#include "base/shell_word.h"
#include "base/signals.h"
#include "base/trace.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "cli/prepare_commit_msg_hook.h"
#include "cli/program_role.h"
#include "commit/commit_message.h"
#include "commit/git_commit.h"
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
// is in tijiao's layout.
std::optional<CommitAnswers> KeptAnswers(const std::string& git_dir) {
  std::optional<std::string> kept = ReadKeptMessage(git_dir);
  std::optional<CommitAnswers> answers = kept ? ParseCommit(*kept) : std::nullopt;
  if (kept && Tracing())
    TraceLine() << "kept message " << Quoted{KeptMessagePath(git_dir)} << " (" << kept->size()
                << " bytes): "
                << (answers
                        ? "offered, its answers recalled by Up"
                        : "not offered: not in tijiao's layout, so it has no answers to recall");
  return answers;
}

// The line that says those answers are there to be recalled.
std::string RecallOffered(const std::string& git_dir) {
  return std::string(kRecallOffered) + ShownPath(KeptMessagePath(git_dir)) +
         std::string(kRecallOfferedEnd);
}

// The answers of HEAD's message, the one an amendment replaces, if it is
// in tijiao's layout.
std::optional<CommitAnswers> HeadAnswers(const std::optional<std::string>& message) {
  if (!message) return std::nullopt;
  return ParseCommittedMessage(*message);
}

// What git is asked at a terminal once the first prompt is shown, so that
// nothing delays the prompt:
//  - whether a commit can be made here at all, if that was not asked before
//    the menu: no answer is taken until git has said yes; a no ends the
//    dialogue before any (the menu taken off the screen, git's message
//    shown as it would have been before it); and once the git directory is
//    known, a message kept there is offered above the menu, as it would
//    have been before it;
//  - whether anything is staged, unless asked not to (and only once git
//    has said yes, where it was asked, and not while a merge is concluded,
//    whose commit may change nothing): if git has found nothing by the
//    time the scope question comes, one line says so first.
class BesideTheDialogue final : public DialogueAside {
 public:
  // |check_repository|: ask git about the repository (|amend| as for the
  // commit); |check_staged|: ask whether anything is staged.
  BesideTheDialogue(bool check_repository, bool amend, bool check_staged)
      : check_repository_(check_repository), check_staged_(check_staged), repository_(amend) {}

  // Whether anything is staged is worth asking only where a commit can be
  // made: after git's yes, if it is asked about the repository (so that
  // its answer, or its refusal, comes as soon as it can).
  void Start() override {
    if (check_repository_)
      repository_.Start();
    else if (check_staged_)
      staged_.Start();
  }
  // Until git's answer has been told to the editor.
  bool Holds() const override { return check_repository_ && !told_; }
  void AddWaits(std::vector<struct pollfd>* fds) const override { repository_.AddWaits(fds); }
  BesideNews Take() override {
    BesideNews news;
    if (!Holds() || !repository_.Take()) return news;
    told_ = true;
    const RepositoryCheck& check = repository_.answer();
    if (check.status != 0) {
      news.stop = true;
      return news;
    }
    if (check_staged_ && !check.merging) staged_.Start();
    if (check.git_dir.empty()) return news;
    if (std::optional<CommitAnswers> kept = KeptAnswers(check.git_dir)) {
      recalled_ = std::move(*kept);
      news.before = RecallOffered(check.git_dir);
      if (recalled_.Type) news.recalled = recalled_.Type->Name;
    }
    return news;
  }
  std::string BeforeScope() override {
    return check_staged_ && staged_.TakeAnswer() ? std::string(kNothingStaged) : std::string();
  }

  // git's answer on the repository, once it has given one.
  const RepositoryCheck* repository() const {
    return repository_.answered() ? &repository_.answer() : nullptr;
  }
  // The answers of a kept message, once known (none until then).
  const CommitAnswers* recalled() const { return &recalled_; }

 private:
  bool check_repository_;
  bool check_staged_;
  RepositoryQuestion repository_;
  StagedCheck staged_;
  bool told_ = false;
  CommitAnswers recalled_;
};

// After a commit at a terminal: a message git refused is kept in the git
// directory, and said where, with the command that commits it by hand (and,
// where answers are |edited| so that ↑ can recall them, that it can); a
// commit that went through leaves no kept message behind.
void KeepOrForget(const std::string& git_dir, std::string_view message, bool committed, bool edited,
                  Output& out, std::vector<Failure>* failures) {
  if (committed) {
    if (MaybeFailure removed = RemoveKeptMessage(git_dir)) failures->push_back(std::move(*removed));
    return;
  }
  MaybeFailure kept = KeepMessage(git_dir, message);
  if (Tracing())
    TraceLine() << "git refused the commit: the message (" << message.size() << " bytes) "
                << (kept ? "could not be kept: " : "kept at ")
                << Quoted{kept ? kept->text : KeptMessagePath(git_dir)};
  if (kept) {
    out.Write(kept->text + "\n");
    return;
  }
  std::string path = ShownPath(KeptMessagePath(git_dir));
  out.Write(std::string(kKeptMessageAt) + path + std::string(kKeptMessageCommitBy) + path +
            std::string(edited ? kKeptMessageEnd : kKeptMessageEndNoRecall));
}

}  // namespace

int main(int argc, char** argv) {
  // Started as one of git's hooks (a link by that name): that is all the
  // run does. A hook that only steps aside must cost no more than starting.
  ProgramRole role = RoleFromName(argc > 0 ? argv[0] : "");
  if (Tracing())
    TraceLine() << "role: " << RoleName(role) << " (by argument zero's name), argv "
                << TraceQuoteList(argc, argv);
  switch (role) {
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
  // At a terminal a person is about to type: git is asked whether a commit
  // can be made here at all, and a refusal is git's, before any answer is
  // taken. On a pipe the run stays what it always was, git's refusal coming
  // after the answers.
  bool at_terminal = isatty(in.fd) && isatty(out.fd());
  bool editing = at_terminal && UseLineEditor(in.fd, out.fd());
  // In the line editor git is asked beside the first prompt, which nothing
  // delays; the editor can take the menu back if git says no. Where it
  // cannot (plain lines at a terminal), and to amend, whose first line
  // starts filled from HEAD and so waits for git anyway, it is asked first.
  bool check_beside = editing && !parse.options.amend;
  if (Tracing())
    TraceLine() << "standard input " << (isatty(in.fd) ? "is" : "is not")
                << " a terminal, standard output " << (isatty(out.fd()) ? "is" : "is not") << " one"
                << (!at_terminal
                        ? ": no check before the questions, no kept message offered, no hint"
                    : check_beside ? ": the repository is checked beside the first prompt"
                                   : ": the repository is checked before the first question");
  RepositoryCheck repository;
  // To amend in the line editor, HEAD's message is read beside the check.
  std::optional<std::string> head_message;
  if (at_terminal && !check_beside) {
    bool offer_head = parse.options.amend && editing;
    repository = CheckRepository(parse.options.amend, offer_head ? &head_message : nullptr);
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
  BesideTheDialogue beside(check_beside, parse.options.amend,
                           !parse.options.amend && at_terminal && !repository.merging);
  if (at_terminal) dialogue.aside = &beside;
  // In the line editor, what was typed before is offered again: the answers
  // of a message git refused, and to amend, those of the commit amended.
  std::optional<CommitAnswers> kept, amended;
  if (editing && !check_beside) {
    if (!repository.git_dir.empty()) {
      kept = KeptAnswers(repository.git_dir);
    } else if (Tracing()) {
      Trace("kept message: not looked for: git's answer named no git directory for certain");
    }
    if (kept) out.Write(RecallOffered(repository.git_dir));
    if (parse.options.amend) {
      amended = HeadAnswers(head_message);
      if (Tracing())
        Trace(amended ? "amend: HEAD's message is in tijiao's layout: its answers fill the lines"
                      : "amend: HEAD's message is not in tijiao's layout: the lines start empty");
    }
  } else if (at_terminal && !editing && Tracing()) {
    Trace(
        "kept message: not offered: no line editor here (TERM or the locale), so nothing "
        "can be recalled");
  }
  dialogue.recalled = kept ? &*kept : beside.recalled();
  if (amended) dialogue.filled = &*amended;
  bool asked = AskQuestions(in, out, &answers, dialogue);
  if (check_beside && beside.repository()) repository = *beside.repository();
  if (!asked) {
    if (Tracing() && in.interrupted_by)
      TraceLine() << "questions: interrupted by signal " << in.interrupted_by << ": no commit";
    else if (Tracing() && in.stopped)
      Trace("questions: git refused the commit before any answer was taken");
    else if (Tracing())
      Trace("questions: the input ended before the last answer: no commit");
    // Interrupted at a question: the editor has put the terminal back.
    if (in.interrupted_by) DieBySignal(in.interrupted_by);
    // git said no before any answer was taken: the editor has taken the
    // menu back and put the terminal back; what git said is all there is.
    if (in.stopped) {
      out.Write(repository.said);
      ReportLostOutput(std::nullopt);
      return repository.status;
    }
    out.Write(kInputEnded);
    ReportLostOutput(std::nullopt);
    return 1;
  }

  std::string message = GenerateCommit(answers);
  if (Tracing()) TraceLine() << "message composed: " << message.size() << " bytes";
  CommitOutcome outcome = GitCommit(message, parse.options.amend, parse.options.S, out);
  for (const Failure& failure : outcome.failures) out.Write(failure.text + "\n");
  if (!repository.git_dir.empty()) {
    bool committed = outcome.git_status && *outcome.git_status == 0;
    if (committed && Tracing()) Trace("committed: any kept message goes");
    std::vector<Failure> failures;
    KeepOrForget(repository.git_dir, message, committed, editing, out, &failures);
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
