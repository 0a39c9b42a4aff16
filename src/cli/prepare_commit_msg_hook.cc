#include "cli/prepare_commit_msg_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/output.h"
#include "base/path.h"
#include "base/read_file.h"
#include "base/signals.h"
#include "base/trace.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "cli/keeping.h"
#include "cli/terminal_session.h"
#include "commit/commit_message.h"
#include "commit/git_query.h"
#include "commit/message_cleanup.h"
#include "commit/message_file.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/dialogue.h"
#include "questionnaire/prompts.h"
#include "questionnaire/questions.h"
#include "terminal/terminal.h"

namespace {

// The terminal of the person who typed `git commit`, if they are there to
// answer: /dev/tty opens, this process is in its foreground, the terminal's
// session was begun above git (by the person's shell, a terminal emulator,
// ssh), and git's output goes to that terminal: our standard error, or, where
// a hook manager keeps that for itself (pre-commit gives its hooks a
// pseudo-terminal of its own for their output), git's. Otherwise an invalid
// descriptor: an IDE, a GUI, a script reading git's output, a `git commit &`,
// an editor or a job runner that gives git a pseudo-terminal of its own and
// types nothing into it, all commit as if there were no hook.
UniqueFd PersonsTerminal() {
  auto aside = [](std::string_view why, std::string_view detail = {}) {
    if (Tracing()) TraceLine() << "prepare-commit-msg: steps aside: " << why << detail;
    return UniqueFd();
  };
  // The walk comes first: where git leads the session (an editor, a job
  // runner), the terminal is not even opened.
  SessionStart start = FindSessionStart("/proc", getpid());
  if (start.kind == SessionStart::kUnknown)
    return aside("/proc could not tell who began the terminal's session");
  if (start.tty_nr == 0) return aside("no controlling terminal (an IDE, a GUI, a script)");
  if (start.kind == SessionStart::kGitOrBelow)
    return aside(
        "the terminal's session was begun by git or below it (an editor or a job runner "
        "gave git a terminal of its own that nobody types on)");
  UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) return aside("/dev/tty does not open: ", strerror(errno));
  pid_t foreground = tcgetpgrp(tty.get());
  if (foreground != getpgrp()) {
    if (Tracing())
      TraceLine() << "prepare-commit-msg: steps aside: not in the terminal's foreground (process "
                     "group "
                  << getpgrp() << ", foreground " << foreground << "): git runs in the background";
    return UniqueFd();
  }
  // /dev/tty itself has a device number of its own, not the terminal's. A
  // terminal is /dev/tty exactly when it is this session's controlling
  // terminal, and only that one tells its session to tcgetsid().
  pid_t session = getsid(0);
  if (session < 0) return aside("getsid: ", strerror(errno));
  struct stat err_stat;
  bool error_on_terminal = fstat(STDERR_FILENO, &err_stat) == 0 && S_ISCHR(err_stat.st_mode) &&
                           tcgetsid(STDERR_FILENO) == session;
  bool git_error_on_terminal =
      !error_on_terminal && start.git && ErrorGoesToTerminal("/proc", start.git, start.tty_nr);
  if (!error_on_terminal && !git_error_on_terminal)
    return aside(
        "neither its standard error nor git's goes to the terminal: git's output is "
        "read by a program, not a person");
  if (Tracing())
    TraceLine() << "prepare-commit-msg: asks at the terminal: a person's session, in the "
                   "foreground, "
                << (error_on_terminal ? "its" : "git's") << " standard error on the terminal";
  return tty;
}

// Whether |arg| is a placeholder a hook manager left unfilled: lefthook
// passes "{2}" as it is when git gave no second argument.
bool IsUnfilledPlaceholder(std::string_view arg) {
  if (arg.size() < 3 || arg.front() != '{' || arg.back() != '}') return false;
  for (char c : arg.substr(1, arg.size() - 2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a line of |answer| begins with |prefix|: any line after a line
// feed, and the first one too when |first_begins_line|.
bool BeginsALineWith(std::string_view answer, std::string_view prefix, bool first_begins_line) {
  if (first_begins_line && answer.starts_with(prefix)) return true;
  for (size_t lf = answer.find('\n'); lf != std::string_view::npos;
       lf = answer.find('\n', lf + 1)) {
    if (answer.substr(lf + 1).starts_with(prefix)) return true;
  }
  return false;
}

// Whether GIT_EDITOR names an editor: git sets it to ":" when none follows.
bool EditorNamed() {
  const char* editor = getenv("GIT_EDITOR");
  return !editor || std::string_view(editor) != ":";
}

// Whether git, which is going to run its editor after the hook, will find
// one. git takes GIT_EDITOR, core.editor, VISUAL, EDITOR and its built-in
// default, in that order, but on a dumb terminal (TERM unset or "dumb", as
// in Emacs' M-x shell) it skips VISUAL and has no default: it fails with
// "Terminal is dumb, but EDITOR unset", and the answers would be lost. The
// environment tells all but core.editor, so git is asked (`git var
// GIT_EDITOR`, which fails exactly then, on 1.8.3 as on 2.39) only where
// core.editor alone could name one: no git run on any other terminal.
bool GitFindsAnEditor() {
  if (getenv("GIT_EDITOR") || getenv("EDITOR")) return true;
  const char* term = getenv("TERM");
  if (term && std::string_view(term) != "dumb") return true;
  // A git that cannot be run here will not start an editor either: step
  // aside and let git say what is wrong.
  bool found = GitOutput({"var", "GIT_EDITOR"}).has_value();
  if (Tracing())
    TraceLine() << "prepare-commit-msg: TERM " << (term ? "is \"dumb\"" : "unset")
                << ", neither GIT_EDITOR nor EDITOR set: git var GIT_EDITOR "
                << (found ? "names an editor (core.editor)" : "names none");
  return found;
}

}  // namespace

namespace {

// The git directory, absolute, when git's file is its COMMIT_EDITMSG (the
// file of `git commit` and of a rebase's reword); else empty, and nothing
// is kept or offered.
std::string GitDirOfMessageFile(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                     : std::string_view(path).substr(slash + 1);
  if (name != "COMMIT_EDITMSG") return "";
  if (slash == 0) return "/";
  if (path[0] == '/') return path.substr(0, slash);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return slash == std::string::npos ? std::string(cwd) : JoinPath(cwd, path.substr(0, slash));
}

}  // namespace

int PrepareCommitMsgHookMain(int argc, char** argv) {
  auto argument = [&](int i) -> std::string_view {
    std::string_view arg = i < argc ? argv[i] : "";
    return IsUnfilledPlaceholder(arg) ? std::string_view() : arg;
  };
  const std::string path(argument(1));
  if (path.empty()) {
    if (Tracing()) Trace("prepare-commit-msg: no FILE given: the usage, status 2");
    (void)WriteAll(STDERR_FILENO, kPrepareCommitMsgUsage);
    return 2;
  }
  // pre-commit passes FILE alone and SOURCE in its environment.
  std::string_view source = argument(2);
  if (source.empty() && argument(3).empty()) {
    const char* given = getenv("PRE_COMMIT_COMMIT_MSG_SOURCE");
    if (given) source = given;
  }
  // A message of git's own (-m, -F, a merge, --amend, a cherry-pick, a
  // reword) is not ours to replace. This is the path of nearly every hook
  // run, and it costs nothing more than starting. A template and the text
  // of `merge --squash` are looked at below.
  const bool template_given = source == "template";
  if (!source.empty() && !template_given && source != "squash") {
    if (Tracing())
      TraceLine() << "prepare-commit-msg: steps aside: the message's source is " << Quoted{source}
                  << ", a message of git's own";
    return 0;
  }

  UniqueFd tty = PersonsTerminal();
  if (!tty.valid()) return 0;

  // Asked before anything else: a dialogue git would throw away after it.
  const bool editor_named = EditorNamed();
  if (editor_named && !GitFindsAnEditor()) {
    if (Tracing())
      Trace(
          "prepare-commit-msg: steps aside: git will find no editor to run after the hook, "
          "and fails as without tijiao");
    (void)WriteAll(tty.get(), kNoEditorForGit);
    return 0;
  }

  std::string old_content;
  struct stat info;
  MaybeFailure read_failure = ReadWholeFile(path.c_str(), &old_content, &info);
  std::optional<CleanupRules> cleanup;  // asked of git when first needed
  auto cleanup_rules = [&]() -> const CleanupRules& {
    if (!cleanup)
      cleanup = CleanupRulesFromGitConfig(GitCleanupConfig(), editor_named, old_content);
    return *cleanup;
  };
  // A template of nothing but comment lines guides the person who writes
  // the message; one with text of its own is the start of a message.
  if (template_given && (read_failure || !CleanedMessage(old_content, cleanup_rules()).empty())) {
    if (Tracing() && read_failure)
      TraceLine() << "prepare-commit-msg: steps aside: the template's file is not read: "
                  << Quoted{read_failure->text};
    else if (Tracing())
      TraceLine() << "prepare-commit-msg: steps aside: the template (" << old_content.size()
                  << " bytes) holds text of its own, the start of a message";
    return 0;
  }

  ConsoleReader in{tty.get()};
  Output out(tty.get());
  if (read_failure) {
    if (Tracing())
      TraceLine() << "prepare-commit-msg: git's file not read: " << Quoted{read_failure->text};
    out.Write("tijiao: " + read_failure->text + "\n");
    return 1;
  }
  if (Tracing())
    TraceLine() << "prepare-commit-msg: git's file holds " << old_content.size() << " bytes; "
                << (editor_named ? "git's editor follows" : "no editor follows (GIT_EDITOR=:)");
  const mode_t mode = info.st_mode & 07777;

  DialogueOptions dialogue;
  // What the dialogue composed before and git then failed to commit (a
  // signing key missing, the editor ending non-zero, another check) is
  // offered again, as in the program's own dialogue.
  const std::string git_dir = GitDirOfMessageFile(path);
  KeptOffer kept;
  if (!git_dir.empty() && UseLineEditor(tty.get(), tty.get())) {
    kept = OfferKept(git_dir);
    out.Write(kept.line);
    dialogue.recalled = &kept.answers;
  }
  if (editor_named) out.Write(kEditorFollows);
  // git's cleanup after the editor deletes the lines that begin with its
  // comment string, so such a line of an answer would be lost. The body
  // begins a line of the message; the other two follow a label, and only
  // their pasted line breaks begin lines. Whether git strips is known from
  // GIT_EDITOR and its comment block in the file (a person's own
  // GIT_EDITOR=: is run as an editor too); an empty file and no editor named
  // is `--no-edit`, where nothing is stripped.
  if (editor_named || !old_content.empty()) {
    auto check = [&](bool first_begins_line) -> AnswerCheck {
      return [&, first_begins_line](std::string_view answer) -> std::optional<std::string> {
        const CleanupRules& rules = cleanup_rules();
        if (!rules.strip_comments || !BeginsALineWith(answer, rules.comment, first_begins_line))
          return std::nullopt;
        return std::string(kCommentLineRefused) + rules.comment +
               std::string(kCommentLineRefusedEnd);
      };
    };
    dialogue.checks[QuestionId::kBody] = check(true);
    dialogue.checks[QuestionId::kBreakingChange] = check(false);
    dialogue.checks[QuestionId::kCloses] = check(false);
  }

  CommitAnswers answers;
  if (!AskQuestions(in, out, &answers, dialogue)) {
    if (Tracing() && in.interrupted_by)
      TraceLine() << "prepare-commit-msg: interrupted by signal " << in.interrupted_by;
    else if (Tracing())
      Trace(!answers.Type ? "prepare-commit-msg: the input ended at the type question: the "
                            "message is left to git's editor"
                          : "prepare-commit-msg: the input ended at a later question: status 1, "
                            "git makes no commit");
    // Interrupted: the editor has put the terminal back; git, in the same
    // foreground group, got the signal too.
    if (in.interrupted_by) DieBySignal(in.interrupted_by);
    // Ended at the type question: the person steps aside and writes the
    // message in git's editor, as without tijiao.
    if (!answers.Type) return 0;
    out.Write(kInputEnded);
    return 1;
  }

  int signal = 0;
  std::string message = GenerateCommit(answers);
  MaybeFailure failure = PutOnTop(path, message, old_content, mode, &signal);
  if (Tracing()) {
    TraceLine line;
    line << "prepare-commit-msg: the message (" << message.size() << " bytes) ";
    if (failure)
      line << "not put on top of git's file: " << Quoted{failure->text};
    else
      line << "put on top of git's file";
    if (signal) line << ", interrupted by signal " << signal;
  }
  if (signal) DieBySignal(signal);
  if (failure) {
    out.Write("tijiao: " + failure->text + std::string(kMessageNotPutOnTop));
    return 1;
  }
  if (!git_dir.empty()) {
    // Held off while it is written, so that no half of it is left.
    SignalCatcher held;
    if (MaybeFailure holding = held.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT}))
      return 0;  // the message is in git's file: nothing is lost by not keeping it
    KeepAfterHookDialogue(git_dir, message);
    held.DeliverPending();
    if (int sig = held.NextRecorded()) DieBySignal(sig);
  }
  return 0;
}
