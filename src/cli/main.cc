// tijiao: asks for the parts of a commit message, lays them out and commits
// them with git.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/display_text.h"
#include "base/output.h"
#include "base/signals.h"
#include "base/trace.h"
#include "base/write_all.h"
#include "cli/about.h"
#include "cli/commit_msg_hook.h"
#include "cli/flags.h"
#include "cli/keeping.h"
#include "cli/pre_receive_hook.h"
#include "cli/prepare_commit_msg_hook.h"
#include "cli/program_role.h"
#include "commit/commit_message.h"
#include "commit/git_commit.h"
#include "commit/git_query.h"
#include "commit/repository_check.h"
#include "commit/staged_check.h"
#include "platform/arguments.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/control_characters.h"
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

// The answers of HEAD's message, the one an amendment replaces, if it is
// in tijiao's layout, with the trailers that go back after them. A message
// git could not turn into UTF-8 fills nothing, and |out| is told why:
// filled in as they are, its bytes would show as marks and be committed as
// such.
std::optional<CommittedMessage> HeadAnswers(const std::optional<HeadText>& head, Output& out) {
  if (!head) return std::nullopt;
  if (!head->utf8) {
    out.Write(std::string(kHeadNotUtf8) + SanitizeForDisplay(head->encoding) +
              std::string(kHeadNotUtf8End));
    return std::nullopt;
  }
  std::optional<CommittedMessage> read = ParseCommittedMessage(head->message);
  if (read && !read->trailers.empty()) {
    // Said, as no question shows them: one token of each.
    std::string tokens;
    for (size_t at = 0; at < read->trailers.size();) {
      size_t end = read->trailers.find('\n', at);
      if (end == std::string::npos) end = read->trailers.size();
      std::string_view line = std::string_view(read->trailers).substr(at, end - at);
      size_t colon = line.find(':');
      if (!line.empty() && line[0] != ' ' && line[0] != '\t' && colon != std::string_view::npos) {
        std::string token = SanitizeForDisplay(line.substr(0, colon));
        if (tokens.find(token) == std::string::npos) tokens += (tokens.empty() ? "" : ", ") + token;
      }
      at = end + 1;
    }
    out.Write(std::string(kTrailersKept) + tokens + "\n");
  }
  return read;
}

// The commit of an amendment, in the line editor, of a commit stored in
// another encoding: the lines (filled by git's conversion, or typed) are
// UTF-8, but git takes a message file to be in i18n.commitEncoding (the old
// commit's GBK, most likely) and would label the UTF-8 bytes GBK, mojibake
// for every reader. git is told, for that one commit, that the message is
// UTF-8; it then stores it with no encoding header and shows it as it was
// in any output encoding. Through the environment, not an argument: git's
// argument list stays as it is, and every git since 1.8 reads it there.
void TellGitTheMessageIsUtf8() {
  const char* given = getenv("GIT_CONFIG_PARAMETERS");
  std::string settings = given && *given ? std::string(given) + " " : std::string();
  settings += "'i18n.commitencoding=UTF-8'";
  (void)setenv("GIT_CONFIG_PARAMETERS", settings.c_str(), 1);  // no memory: git labels it as before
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
    KeptOffer offer = OfferKept(check.git_dir);
    recalled_ = std::move(offer.answers);
    news.before = std::move(offer.line);
    for (const CommitAnswers& kept : recalled_)
      if (kept.Type) news.recalled.emplace_back(kept.Type->Name);
    return news;
  }
  std::string BeforeScope() override {
    return check_staged_ && staged_.TakeAnswer() ? std::string(kNothingStaged) : std::string();
  }

  // git's answer on the repository, once it has given one.
  const RepositoryCheck* repository() const {
    return repository_.answered() ? &repository_.answer() : nullptr;
  }
  // The answers of the kept messages, once known (none until then).
  const std::vector<CommitAnswers>* recalled() const { return &recalled_; }

 private:
  bool check_repository_;
  bool check_staged_;
  RepositoryQuestion repository_;
  StagedCheck staged_;
  bool told_ = false;
  std::vector<CommitAnswers> recalled_;
};

}  // namespace

int main(int given_argc, char** given_argv) {
  // Everything below takes its arguments as UTF-8, which on some systems
  // main() is not given.
  ProgramArguments arguments(given_argc, given_argv);
  int argc = arguments.argc();
  char** argv = arguments.argv();
  // Started as one of git's hooks (a link by that name): that is all the
  // run does. A hook that only steps aside must cost no more than starting.
  ProgramRole role = RoleFromName(argc > 0 ? argv[0] : "");
  if (Tracing())
    TraceLine() << "role: " << RoleName(role) << " (by argument zero's name), argv "
                << TraceQuoteList(argc, argv);
  switch (role) {
    case ProgramRole::kPrepareCommitMsgHook: return PrepareCommitMsgHookMain(argc, argv);
    case ProgramRole::kCommitMsgHook: return CommitMsgHookMain(argc, argv);
    case ProgramRole::kPreReceiveHook: return PreReceiveHookMain(argc, argv);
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
  std::optional<HeadText> head_message;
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
  std::optional<std::vector<CommitAnswers>> kept;
  std::optional<CommitAnswers> amended;
  std::optional<CommittedMessage> head_read;
  if (editing && !check_beside) {
    if (!repository.git_dir.empty()) {
      KeptOffer offer = OfferKept(repository.git_dir);
      kept = std::move(offer.answers);
      out.Write(offer.line);
    } else if (Tracing()) {
      Trace("kept message: not looked for: git's answer named no git directory for certain");
    }
    if (parse.options.amend) {
      head_read = HeadAnswers(head_message, out);
      if (head_read) amended = head_read->answers;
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
  if (head_read) message = WithTrailers(std::move(message), *head_read);
  if (head_message && !head_message->encoding.empty() &&
      !IsUtf8EncodingName(head_message->encoding)) {
    if (Tracing())
      TraceLine() << "amend: HEAD was stored in " << Quoted{head_message->encoding}
                  << " and shown in UTF-8: git is told the message is UTF-8";
    TellGitTheMessageIsUtf8();
  }
  if (Tracing()) TraceLine() << "message composed: " << message.size() << " bytes";
  // From before the commit until the message is kept or forgotten, the
  // signals that end a run are held off (GitCommit lets them in, recorded,
  // only while git runs): one that came while a kept file was written or
  // removed would leave half of it behind.
  SignalCatcher held;
  MaybeFailure holding = held.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  // Whether the commit was made is the repository's to say: git or a hook
  // after it (post-commit) may be interrupted or fail once it exists. That
  // decides what becomes of the message, which is kept only at a terminal
  // (where git named its git directory): a pipe's run starts no git but
  // the commit, and passes git's status on as it always has.
  bool keeping = !repository.git_dir.empty();
  std::optional<std::string> head_before = keeping ? HeadCommitId() : std::nullopt;
  CommitOutcome outcome = GitCommit(message, parse.options.amend, parse.options.S, out);
  for (const Failure& failure : outcome.failures) out.Write(failure.text + "\n");
  if (holding) out.Write(holding->text + "\n");
  bool committed = outcome.git_status && *outcome.git_status == 0;
  if (!committed && keeping) {
    std::optional<std::string> head_after = HeadCommitId();
    if (head_after && head_after != head_before) {
      committed = true;
      if (Tracing())
        TraceLine() << "git did not end cleanly, yet HEAD moved from "
                    << Quoted{head_before.value_or("(none)")} << " to " << Quoted{*head_after}
                    << ": the commit was made";
      out.Write(std::string(kCommittedThenInterrupted) +
                SanitizeForDisplay(head_after->substr(0, 12)) +
                std::string(kCommittedThenInterruptedEnd));
    }
  }
  if (keeping) {
    if (committed && Tracing()) Trace("committed: the kept messages it holds go");
    std::vector<Failure> failures;
    // Up recalls it in the next run's line editor; plain lines have none
    // to offer it in.
    KeepOrForget(repository.git_dir, message, {parse.options.amend, parse.options.S}, committed,
                 editing, out, &failures);
    for (const Failure& failure : failures) out.Write(failure.text + "\n");
    outcome.failures.insert(outcome.failures.end(), failures.begin(), failures.end());
  }
  // A signal that came while the message was kept or forgotten counts as
  // one that came during the commit.
  held.DeliverPending();
  while (int sig = held.NextRecorded())
    if (!outcome.signal) outcome.signal = sig;
  // Interrupted: git has ended and the file is gone; end as the signal asks.
  if (outcome.signal) DieBySignal(outcome.signal);
  if (MaybeFailure released = held.Release()) out.Write(released->text + "\n");
  bool lost = ReportLostOutput(outcome.output_failure);
  // git's own status says most; a failure of ours on top of a clean git
  // (the file could not be removed, or its output lost, say) still makes
  // the run unclean.
  if (outcome.git_status && *outcome.git_status != 0) return *outcome.git_status;
  return outcome.failures.empty() && !lost ? 0 : 1;
}
