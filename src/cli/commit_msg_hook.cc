#include "cli/commit_msg_hook.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/read_file.h"
#include "base/trace.h"
#include "base/write_all.h"
#include "cli/terminal_session.h"
#include "commit/git_reads.h"
#include "commit/message_check.h"
#include "commit/message_cleanup.h"
#include "commit/rejection_report.h"
#include "platform/program_start.h"
#include "questionnaire/prompts.h"

namespace {

// The verdict as the trace tells it: the rule by its name, never the text.
std::string DescribeVerdict(const MessageVerdict& verdict) {
  static constexpr const char* kRules[] = {"none",
                                           "space at the start",
                                           "type",
                                           "\"(\" after the type",
                                           "empty scope",
                                           "space in the scope",
                                           "\"): \" after the scope",
                                           "empty subject",
                                           "space in the subject",
                                           "second line not empty"};
  static_assert(std::size(kRules) == MessageVerdict::kSecondLine + 1, "a name for every rule");
  switch (verdict.outcome) {
    case MessageVerdict::kAccepted: return "accepted";
    case MessageVerdict::kNotLookedAt:
      return "not looked at (empty, or a merge, revert, fixup ...)";
    case MessageVerdict::kRejected: break;
  }
  return std::string("rejected: rule ") + kRules[verdict.rule] + ", at byte " +
         std::to_string(verdict.offset);
}

}  // namespace

int CommitMsgHookMain(int argc, char** argv) {
  if (argc != 2) {
    if (Tracing()) Trace("commit-msg: not one argument: the usage, status 2");
    (void)WriteAll(STDERR_FILENO, kCommitMsgUsage);  // the status says it as well
    return 2;
  }
  std::string text;
  struct stat info;
  if (MaybeFailure failure = ReadWholeFile(argv[1], &text, &info)) {
    if (Tracing()) TraceLine() << "commit-msg: the file is not read: " << Quoted{failure->text};
    // The status says it as well.
    (void)WriteAll(STDERR_FILENO, std::string(kMessageNotRead) + failure->text + "\n");
    return 2;
  }
  // git sets GIT_EDITOR to ":" when it runs no editor; the file's content
  // decides first (see EditorRan).
  const char* editor = getenv("GIT_EDITOR");
  bool editor_named = !(editor && strcmp(editor, ":") == 0);
  // Unset, GIT_EDITOR cannot tell: git commit runs core.editor or EDITOR
  // without setting it. But where the hook runs for git gui (by itself or
  // through `git hook run`), no git cleanup follows: git gui commits its
  // text box as it is, "#" lines and all, so they are lines of the message
  // unless git's comment block says an editor ran. Asked of /proc only when
  // the verdict could depend on it.
  std::optional<bool> as_is;
  auto committed_as_is = [&] {
    if (!as_is) {
      as_is = !editor && ThisHooksCaller().kind != HookCaller::kGit;
      if (*as_is && Tracing())
        Trace("commit-msg: the message is committed as it is: comment lines are its lines");
    }
    return *as_is;
  };
  auto rules_from_config = [&] {
    bool verbatim = committed_as_is();
    CleanupRules rules =
        CleanupRulesFromGitConfig(GitCleanupConfig(), editor_named && !verbatim, text);
    // Whatever commit.cleanup says: it is git's, and git cleans nothing up.
    if (verbatim && !HoldsEditorsCommentBlock(text, rules.comment)) rules.strip_comments = false;
    return rules;
  };

  // The common way: a verdict that no configuration can change costs no git.
  bool config_read = VerdictNeedsGitConfig(text);
  CleanupRules rules =
      config_read ? rules_from_config()
                  : DefaultCleanupRules(EditorRan(text, CleanupRules().comment, editor_named));
  std::string cleaned = CleanedMessage(text, rules);
  MessageVerdict verdict = CheckMessage(cleaned);
  if (Tracing())
    TraceLine() << "commit-msg: " << text.size() << " bytes, " << cleaned.size()
                << " once cleaned ("
                << (config_read ? "git's configuration read" : "no configuration needed")
                << "): " << DescribeVerdict(verdict);
  if (verdict.outcome != MessageVerdict::kRejected) return 0;

  // On the way to a rejection: the whole message as git will keep it, to
  // compare with HEAD's and to report on.
  if (!config_read) {
    rules = rules_from_config();
    cleaned = CleanedMessage(text, rules);
    verdict = CheckMessage(cleaned);
    if (Tracing())
      TraceLine() << "commit-msg: with git's configuration, " << cleaned.size()
                  << " bytes once cleaned: " << DescribeVerdict(verdict);
    if (verdict.outcome != MessageVerdict::kRejected) return 0;
  }
  if (getenv("GIT_INDEX_FILE")) {
    std::optional<std::string> head = HeadMessage();
    if (head && CleanedMessage(*head, rules) == cleaned) {
      if (Tracing()) Trace("commit-msg: HEAD's message unchanged (an amendment): a warning only");
      (void)WriteAll(STDERR_FILENO,
                     UnchangedMessageWarning());  // a warning: git goes on either way
      return 0;
    }
  }
  if (Tracing()) Trace("commit-msg: the commit is refused, status 1");
  // The status rejects the commit whether or not the report could be written.
  (void)WriteAll(STDERR_FILENO,
                 RejectionReport(cleaned, verdict,
                                 S_ISREG(info.st_mode) ? AbsolutePath(argv[1]) : std::string()));
  return 1;
}
