#include "cli/terminal_session.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <utility>

#include "base/path.h"
#include "base/read_file.h"
#include "base/trace.h"

namespace {

// No real chain of processes is this long; a directory laid out like /proc
// may hold a loop.
constexpr int kMaxAncestors = 4096;

// Reads the number at the start of |*text| after one space, and moves past it.
template <typename Number>
bool ReadField(std::string_view* text, Number* value) {
  if (text->empty() || text->front() != ' ') return false;
  text->remove_prefix(1);
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), *value);
  if (error != std::errc() || end == text->data()) return false;
  text->remove_prefix(static_cast<size_t>(end - text->data()));
  return true;
}

// Skips one field (after its space) of |*text|.
bool SkipField(std::string_view* text) {
  if (text->empty() || text->front() != ' ') return false;
  size_t end = text->find(' ', 1);
  text->remove_prefix(end == std::string_view::npos ? text->size() : end);
  return true;
}

std::optional<ProcessStat> ReadProcessStat(const std::string& proc_root, pid_t pid) {
  std::string text;
  struct stat info;
  if (ReadWholeFile(JoinPath(proc_root, std::to_string(pid) + "/stat").c_str(), &text, &info))
    return std::nullopt;
  return ParseProcessStat(text);
}

// Whether process |pid| is git. git runs its hooks from the process that was
// started as `git` (its commands are built in, and one that is not runs as a
// child of that process), so a name of "git" is git: the kernel takes the
// name from the file that was run. A link to git under another name (an
// alias in someone's bin folder) keeps the name of the link, so the file
// that runs is asked too; where that cannot be read (another user's
// process), the name alone decides.
bool IsGit(const std::string& proc_root, pid_t pid, const ProcessStat& stat) {
  if (stat.comm == "git") return true;
  char target[4096];
  std::string exe = JoinPath(proc_root, std::to_string(pid) + "/exe");
  ssize_t n = readlink(exe.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
  std::string_view path(target, static_cast<size_t>(n));
  // A program replaced while it runs is shown with this mark.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return path.substr(path.rfind('/') + 1) == "git";
}

}  // namespace

std::optional<ProcessStat> ParseProcessStat(std::string_view text) {
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  ProcessStat stat;
  stat.comm = std::string(text.substr(open + 1, close - open - 1));
  std::string_view rest = text.substr(close + 1);
  pid_t group = 0;
  int tty_nr = 0;
  // pid (comm) state ppid pgrp session tty_nr ...
  if (!SkipField(&rest) || !ReadField(&rest, &stat.ppid) || !ReadField(&rest, &group) ||
      !ReadField(&rest, &stat.session) || !ReadField(&rest, &tty_nr))
    return std::nullopt;
  stat.tty_nr = static_cast<unsigned>(tty_nr);
  return stat;
}

SessionStart FindSessionStart(const std::string& proc_root, pid_t pid) {
  // The walk as the trace tells it: each process met, then the verdict.
  std::string walk;
  auto met = [&](pid_t at, const ProcessStat& stat, bool git) {
    if (!walk.empty()) walk += " <- ";
    walk += std::to_string(at) + " " + TraceQuote(stat.comm, 15);
    if (git) walk += " [git]";
    if (at == stat.session) walk += " [session leader]";
  };
  auto verdict = [&](const SessionStart& start, std::string_view why) {
    if (Tracing())
      TraceLine() << "session walk in " << Quoted{proc_root} << ": " << walk << "; tty_nr "
                  << start.tty_nr << "; " << why;
    return start;
  };
  SessionStart start;
  std::optional<ProcessStat> stat = ReadProcessStat(proc_root, pid);
  if (!stat || stat->session <= 0)
    return verdict(start, "unknown: the process's own stat says no session");
  if (Tracing()) met(pid, *stat, false);
  start.tty_nr = stat->tty_nr;
  const pid_t session = stat->session;
  bool leader_seen = pid == session;
  for (int ancestors = 0; stat->ppid > 0; ++ancestors) {
    if (ancestors == kMaxAncestors) return verdict(start, "unknown: no end to the ancestors");
    pid = stat->ppid;
    stat = ReadProcessStat(proc_root, pid);
    if (!stat) {
      if (Tracing()) walk += " <- " + std::to_string(pid) + " (unreadable)";
      return verdict(start, "unknown: a process on the way is gone or cannot be read");
    }
    bool git = IsGit(proc_root, pid, *stat);
    if (Tracing()) met(pid, *stat, git);
    if (git && !start.git) start.git = pid;
    if (pid == session) leader_seen = true;
    // The leader is git, or git is above it.
    if (git && leader_seen) {
      start.kind = SessionStart::kGitOrBelow;
      return verdict(start, "begun by git or below it: nobody types on this terminal");
    }
  }
  // The top was reached. A leader that is not among the ancestors has ended
  // (and its children were taken in by another process) or is hidden.
  start.kind = leader_seen ? SessionStart::kAboveGit : SessionStart::kUnknown;
  if (leader_seen) return verdict(start, "begun above git (a person's shell, a terminal, ssh)");
  return verdict(start, "unknown: the session's leader is not among the ancestors");
}

bool ErrorGoesToTerminal(const std::string& proc_root, pid_t pid, unsigned tty_nr) {
  if (tty_nr == 0) return false;
  struct stat info;
  if (stat(JoinPath(proc_root, std::to_string(pid) + "/fd/2").c_str(), &info) != 0 ||
      !S_ISCHR(info.st_mode))
    return false;
  unsigned tty_major = (tty_nr >> 8) & 0xfff;
  unsigned tty_minor = (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00);
  return major(info.st_rdev) == tty_major && minor(info.st_rdev) == tty_minor;
}

std::vector<std::string> ParseCommandLine(std::string_view text) {
  std::vector<std::string> argv;
  while (!text.empty()) {
    size_t end = text.find('\0');
    argv.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return argv;
}

std::pair<std::string, std::string> GitCommandOf(const std::vector<std::string>& argv) {
  // git's options that take their value as the next argument.
  constexpr std::string_view kWithValue[] = {
      "-C", "-c", "--git-dir", "--work-tree", "--namespace", "--super-prefix", "--config-env"};
  size_t at = 1;
  while (at < argv.size() && argv[at].starts_with("-")) {
    bool with_value = false;
    for (std::string_view option : kWithValue) with_value |= argv[at] == option;
    at += with_value ? 2 : 1;
  }
  if (at >= argv.size()) return {};
  return {argv[at], at + 1 < argv.size() ? argv[at + 1] : std::string()};
}

HookCaller FindHookCaller(const std::string& proc_root, pid_t pid) {
  std::string walk;  // as the trace tells it
  auto verdict = [&](HookCaller caller, std::string_view why) {
    if (Tracing())
      TraceLine() << "hook caller in " << Quoted{proc_root} << ": " << walk << "; " << why;
    return caller;
  };
  std::optional<ProcessStat> stat = ReadProcessStat(proc_root, pid);
  for (int ancestors = 0; stat && stat->ppid > 0 && ancestors < kMaxAncestors; ++ancestors) {
    pid = stat->ppid;
    stat = ReadProcessStat(proc_root, pid);
    if (!stat) break;
    std::string text;
    struct stat info;
    std::vector<std::string> argv;
    if (!ReadWholeFile(JoinPath(proc_root, std::to_string(pid) + "/cmdline").c_str(), &text, &info))
      argv = ParseCommandLine(text);
    if (Tracing()) {
      if (!walk.empty()) walk += " <- ";
      walk += std::to_string(pid) + " " + TraceQuote(stat->comm, 15);
    }
    if (IsGit(proc_root, pid, *stat)) {
      auto [command, subcommand] = GitCommandOf(argv);
      if (Tracing()) walk += " [git " + TraceQuote(command, 32) + "]";
      if (command == "hook" && subcommand == "run")
        return verdict({HookCaller::kHookRun, pid},
                       "`git hook run`: for a program that commits the file as it is");
      if (command == "gui" || command == "citool")
        return verdict({HookCaller::kGitGui, pid}, "git gui: commits its text as it is");
      return verdict({HookCaller::kGit, pid}, "git's own cleanup follows the hook");
    }
    // git gui is a Tcl script that wish runs with its path as the first
    // argument. Started from a desktop menu, it has no git above it.
    for (size_t i = 0; i < argv.size() && i < 2; ++i) {
      std::string_view name = std::string_view(argv[i]).substr(argv[i].rfind('/') + 1);
      if (name == "git-gui" || name == "git-citool")
        return verdict({HookCaller::kGitGui, pid}, "git gui: commits its text as it is");
    }
  }
  return verdict({}, "no git above the hook tells otherwise");
}

HookCaller ThisHooksCaller() { return FindHookCaller("/proc", getpid()); }
