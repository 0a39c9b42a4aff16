#include "cli/prepare_commit_msg_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/output.h"
#include "base/read_file.h"
#include "base/signals.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "commit/commit_message.h"
#include "commit/git_query.h"
#include "commit/message_cleanup.h"
#include "commit/temp_file.h"
#include "questionnaire/console_reader.h"
#include "questionnaire/dialogue.h"
#include "questionnaire/prompts.h"

namespace {

constexpr std::string_view kUsage = "usage: prepare-commit-msg FILE [SOURCE [SHA]]\n";
constexpr std::string_view kEditorFollows =
    "tijiao: 回答之后 git 还会打开编辑器; 用 git commit --no-edit 可直接提交\n";

// The terminal of the person who typed `git commit`, if they are there to
// answer: /dev/tty opens, git's output (our standard error) goes to that
// same terminal, and this process is in its foreground. Otherwise an
// invalid descriptor: an IDE, a GUI, a script reading git's output or a
// `git commit &` commits as if there were no hook.
UniqueFd PersonsTerminal() {
  struct stat err_stat;
  if (fstat(STDERR_FILENO, &err_stat) != 0 || !S_ISCHR(err_stat.st_mode)) return UniqueFd();
  UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) return UniqueFd();
  // /dev/tty itself has a device number of its own, not the terminal's. A
  // terminal is /dev/tty exactly when it is this session's controlling
  // terminal, and only that one tells its session to tcgetsid().
  pid_t session = getsid(0);
  if (session < 0 || tcgetsid(STDERR_FILENO) != session) return UniqueFd();
  if (tcgetpgrp(tty.get()) != getpgrp()) return UniqueFd();
  return tty;
}

// Writes |old_content| (what git wrote into the file at |path|) after
// |message| into a new file beside it, with the file's |mode|, which then
// takes the file's place.
MaybeFailure WriteOnTop(const std::string& path, std::string_view message,
                        std::string_view old_content, mode_t mode) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  TempFile file;
  if (MaybeFailure failure = CreateTempFile(dir, "." + name + ".tijiao-", RandomName, &file))
    return failure;
  if (fchmod(file.fd(), mode) != 0) return SystemFailure("chmod", file.path(), errno);
  std::string content(message);
  // The composed message may end without a line feed; git's text starts a
  // line of its own.
  if (!content.empty() && content.back() != '\n') content += '\n';
  content += old_content;
  if (!WriteAll(file.fd(), content)) return SystemFailure("write", file.path(), errno);
  return file.Replace(path);
}

// Puts |message| at the top of the file at |path|, whole or not at all (see
// WriteOnTop). Signals that end the run are held meanwhile, so that none
// leaves the new file behind; one that came is returned in |signal|, for
// the caller to end by.
MaybeFailure PutOnTop(const std::string& path, std::string_view message,
                      std::string_view old_content, mode_t mode, int* signal) {
  SignalCatcher signals;
  if (MaybeFailure failure = signals.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT})) return failure;
  MaybeFailure failure = WriteOnTop(path, message, old_content, mode);
  signals.DeliverPending();
  *signal = signals.NextRecorded();
  MaybeFailure released = signals.Release();
  return failure ? failure : released;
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

// Whether git will open its editor after the hook: it sets GIT_EDITOR to ":"
// exactly when it will not.
bool EditorFollows() {
  const char* editor = getenv("GIT_EDITOR");
  return !editor || std::string_view(editor) != ":";
}

}  // namespace

int PrepareCommitMsgHookMain(int argc, char** argv) {
  if (argc < 2 || !*argv[1]) {
    (void)WriteAll(STDERR_FILENO, kUsage);
    return 2;
  }
  // A message of git's own (-m, -F, a merge, a squash, --amend, a
  // cherry-pick, a template, a reword) is not ours to replace. This is the
  // path of nearly every hook run, and it costs nothing more than starting.
  if (argc >= 3 && *argv[2]) return 0;

  UniqueFd tty = PersonsTerminal();
  if (!tty.valid()) return 0;
  ConsoleReader in{tty.get()};
  Output out(tty.get());

  const std::string path = argv[1];
  std::string old_content;
  struct stat info;
  if (MaybeFailure failure = ReadWholeFile(path.c_str(), &old_content, &info)) {
    out.Write("tijiao: " + failure->text + "\n");
    return 1;
  }
  const mode_t mode = info.st_mode & 07777;

  DialogueOptions dialogue;
  std::optional<CleanupRules> cleanup;  // asked of git when first needed
  if (EditorFollows()) {
    out.Write(kEditorFollows);
    // git's cleanup after the editor deletes the lines that begin with its
    // comment string, so such a line of an answer would be lost. The body
    // begins a line of the message; the other two follow a label, and only
    // their pasted line breaks begin lines.
    auto check = [&](bool first_begins_line) -> AnswerCheck {
      return [&, first_begins_line](std::string_view answer) -> std::optional<std::string> {
        if (!cleanup) {
          cleanup = CleanupRulesFromGitConfig(GitCleanupConfig(), /*editor_ran=*/true, old_content);
        }
        if (!cleanup->strip_comments ||
            !BeginsALineWith(answer, cleanup->comment, first_begins_line))
          return std::nullopt;
        return "回答中不能有以 git 的注释符 \"" + cleanup->comment +
               "\" 开头的行: git 会把这样的行当作注释删掉. 请重新输入";
      };
    };
    dialogue.checks = {check(true), check(false), check(false)};
  }

  CommitAnswers answers;
  if (!AskQuestions(in, out, &answers, dialogue)) {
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
  MaybeFailure failure = PutOnTop(path, GenerateCommit(answers), old_content, mode, &signal);
  if (signal) DieBySignal(signal);
  if (failure) {
    out.Write("tijiao: " + failure->text + ", 提交说明未写入, 未提交\n");
    return 1;
  }
  return 0;
}
