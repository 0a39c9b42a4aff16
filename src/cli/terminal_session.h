#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Who began the terminal session a hook runs in, as /proc tells it.
//
// A person's terminal session is begun by a shell (or by what starts one: a
// terminal emulator, tmux, ssh, script) that then runs git. A program that
// runs git on a pseudo-terminal of its own and reads it (an editor such as
// Emacs, a hook manager's job runner) begins the session with git itself or
// with something git started. Nobody types on such a terminal, so a
// dialogue there would wait for ever.

// What /proc/PID/stat says of a process, as far as the walk needs it.
struct ProcessStat {
  std::string comm;  // the name it was started under, at most 15 bytes
  pid_t ppid = 0;
  pid_t session = 0;
  // The controlling terminal's device, in the kernel's encoding (major in
  // bits 8-19, minor in bits 0-7 and 20-31); 0 for none.
  unsigned tty_nr = 0;
};

// Parses the text of /proc/PID/stat. The name is in parentheses and may
// hold spaces and parentheses itself, so the fields after it are read from
// the last ')'. Nothing when the text is not in that form.
std::optional<ProcessStat> ParseProcessStat(std::string_view text);

struct SessionStart {
  enum Kind {
    // The session's leader is neither git nor below git: someone's shell
    // (or no git runs this process at all, as when a hook is run by hand).
    kAboveGit,
    // The session's leader is git or a process that git started.
    kGitOrBelow,
    // /proc could not tell: not mounted, a process vanished or could not
    // be read, or the leader is not among this process's ancestors.
    kUnknown,
  };
  Kind kind = kUnknown;
  // The nearest git above the process (the one that runs the hook), 0 for
  // none.
  pid_t git = 0;
  // The process's controlling terminal, as in ProcessStat.
  unsigned tty_nr = 0;
};

// Walks from |pid| up through its ancestors in the /proc at |proc_root|
// ("/proc", or a directory laid out like it in tests).
SessionStart FindSessionStart(const std::string& proc_root, pid_t pid);

// Whether standard error of process |pid| in |proc_root| is the terminal
// device |tty_nr| (ProcessStat's encoding).
bool ErrorGoesToTerminal(const std::string& proc_root, pid_t pid, unsigned tty_nr);

// Who a hook runs for, as /proc tells it: what the nearest git above the
// hook was started to do, or git gui where it runs the hook itself.
struct HookCaller {
  enum Kind {
    // git commit, merge and the rest (or no git at all, as when a hook is
    // run by hand): git's own cleanup follows the hook.
    kGit,
    // `git hook run`: git runs the hook for whoever asked, and commits
    // nothing itself. git gui asks that way (since git 2.36) and commits its
    // text box as it is.
    kHookRun,
    // git gui or git citool, which ran the hook itself (before it used `git
    // hook run`) and commits its text box as it is.
    kGitGui,
  };
  Kind kind = kGit;
  pid_t pid = 0;  // the process that told, 0 for none
};

// The argument list of /proc/PID/cmdline's text: the arguments end in NUL
// bytes (a last one without it is taken too).
std::vector<std::string> ParseCommandLine(std::string_view text);

// What git was asked to do by the argument list |argv| of a git process:
// its command word and the one after it, once the options before the
// command (-C DIR, -c NAME=VALUE, --git-dir=DIR, -p and the like) are
// skipped. Empty where there is none.
std::pair<std::string, std::string> GitCommandOf(const std::vector<std::string>& argv);

// Walks up from |pid|'s parent in the /proc at |proc_root| to the nearest
// git, and says whom the hook runs for. A process that cannot be read ends
// the walk as kGit: the hook then judges as it always has.
HookCaller FindHookCaller(const std::string& proc_root, pid_t pid);

// Whom this run, as a hook, runs for: FindHookCaller over /proc from this
// process. On Windows, until the parent chain is read there (Toolhelp32),
// kGit: the check judges as under git commit, as it does on Linux when a
// process on the way cannot be read.
HookCaller ThisHooksCaller();
