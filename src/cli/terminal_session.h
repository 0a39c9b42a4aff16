#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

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
