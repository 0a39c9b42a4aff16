#include "cli/terminal_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/scratch_dir_test_util.h"

namespace {

TEST(ParseProcessStat, ReadsTheFieldsAfterTheLastParenthesis) {
  struct {
    const char* text;
    const char* comm;
    pid_t ppid, session;
    unsigned tty_nr;
  } cases[] = {
      {"42 (git) S 41 42 40 34817 42 4194560 0", "git", 41, 40, 34817},
      {"7 (a b) c) R 1 7 7 0 -1", "a b) c", 1, 7, 0},
      {"9 (()) S 3 9 9 1025", "()", 3, 9, 1025},
      {"9 () S 3 9 9 0", "", 3, 9, 0},
      {"5 (x (y)) Z 0 0 0 0\n", "x (y)", 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::optional<ProcessStat> stat = ParseProcessStat(c.text);
    ASSERT_TRUE(stat) << c.text;
    EXPECT_EQ(stat->comm, c.comm) << c.text;
    EXPECT_EQ(stat->ppid, c.ppid) << c.text;
    EXPECT_EQ(stat->session, c.session) << c.text;
    EXPECT_EQ(stat->tty_nr, c.tty_nr) << c.text;
  }
  for (const char* bad : {"", "42 git S 1 2 3 4", "42 (git S 1 2 3 4", "42 (git) S 1 2 3",
                          "42 (git) S x 2 3 4", "42 (git) S 1 2 3 "})
    EXPECT_FALSE(ParseProcessStat(bad)) << bad;
}

// A directory laid out like /proc: each process a folder with its stat, and
// an exe link where the case gives one.
class FakeProc {
 public:
  bool ok() const { return dir_.ok(); }
  const std::string& root() const { return dir_.path(); }

  void Add(pid_t pid, const std::string& comm, pid_t ppid, pid_t session,
           const std::string& exe = "", const std::string& cmdline = "") {
    std::string folder = dir_.AddDir(std::to_string(pid));
    std::ofstream(folder + "/stat")
        << pid << " (" << comm << ") S " << ppid << " " << pid << " " << session << " 34816 0 0\n";
    if (!exe.empty()) {
      ASSERT_EQ(symlink(exe.c_str(), (folder + "/exe").c_str()), 0);
    }
    if (!cmdline.empty()) std::ofstream(folder + "/cmdline") << cmdline;
  }

 private:
  ScratchDir dir_;
};

// Each chain is listed from the hook (pid 100) up; the session is the pid
// of its leader.
TEST(FindSessionStart, TheLeaderAboveGitOrAtOrBelowIt) {
  struct Process {
    pid_t pid;
    const char* comm;
    pid_t ppid;
    const char* exe;
  };
  struct {
    const char* name;
    pid_t session;
    std::vector<Process> chain;
    SessionStart::Kind kind;
    pid_t git;
  } cases[] = {
      {"a person's shell runs git",
       10,
       {{100, "prepare-commit", 50, ""},
        {50, "git", 10, ""},
        {10, "bash", 1, ""},
        {1, "init", 0, ""}},
       SessionStart::kAboveGit,
       50},
      {"through a hook manager's shell, in a terminal emulator",
       10,
       {{100, "tijiao-prepare-", 60, ""},
        {60, "sh", 50, ""},
        {50, "git", 20, ""},
        {20, "git", 10, ""},
        {10, "zsh", 5, ""},
        {5, "xterm", 1, ""},
        {1, "systemd", 0, ""}},
       SessionStart::kAboveGit,
       50},
      {"run by hand, no git anywhere",
       10,
       {{100, "prepare-commit", 10, ""}, {10, "bash", 0, ""}},
       SessionStart::kAboveGit,
       0},
      {"git leads the session (an editor's pty)",
       50,
       {{100, "prepare-commit", 50, ""},
        {50, "git", 30, ""},
        {30, "emacs", 1, ""},
        {1, "init", 0, ""}},
       SessionStart::kGitOrBelow,
       50},
      {"a job below git leads it (a runner's pty)",
       70,
       {{100, "prepare-commit", 70, ""},
        {70, "sh", 60, ""},
        {60, "lefthook", 50, ""},
        {50, "git", 10, ""},
        {10, "bash", 1, ""},
        {1, "init", 0, ""}},
       SessionStart::kGitOrBelow,
       50},
      {"the hook leads it itself",
       100,
       {{100, "prepare-commit", 60, ""},
        {60, "node", 50, ""},
        {50, "git", 10, ""},
        {10, "bash", 0, ""}},
       SessionStart::kGitOrBelow,
       50},
      {"git under another name, known by the file it runs",
       50,
       {{100, "prepare-commit", 50, ""}, {50, "g", 30, "/usr/bin/git"}, {30, "emacs", 0, ""}},
       SessionStart::kGitOrBelow,
       50},
      {"a replaced git binary",
       50,
       {{100, "prepare-commit", 50, ""},
        {50, "g", 30, "/usr/bin/git (deleted)"},
        {30, "emacs", 0, ""}},
       SessionStart::kGitOrBelow,
       50},
      {"names that only look like git",
       10,
       {{100, "prepare-commit", 50, ""},
        {50, "git-tijiao", 40, "/usr/bin/git-tijiao"},
        {40, "gitk", 10, "/usr/bin/gitk"},
        {10, "git ", 0, ""}},
       SessionStart::kAboveGit,
       0},
      {"the leader is not among the ancestors",
       10,
       {{100, "prepare-commit", 50, ""}, {50, "git", 1, ""}, {1, "init", 0, ""}},
       SessionStart::kUnknown,
       50},
      {"an ancestor cannot be read",
       10,
       {{100, "prepare-commit", 50, ""}, {50, "git", 10, ""}},
       SessionStart::kUnknown,
       50},
      {"a loop",
       10,
       {{100, "prepare-commit", 50, ""}, {50, "sh", 100, ""}},
       SessionStart::kUnknown,
       0},
  };
  for (const auto& c : cases) {
    FakeProc proc;
    ASSERT_TRUE(proc.ok());
    for (const Process& p : c.chain) proc.Add(p.pid, p.comm, p.ppid, c.session, p.exe);
    SessionStart start = FindSessionStart(proc.root(), 100);
    EXPECT_EQ(start.kind, c.kind) << c.name;
    EXPECT_EQ(start.git, c.git) << c.name;
    EXPECT_EQ(start.tty_nr, 34816u) << c.name;
  }
}

TEST(FindSessionStart, NoProcMeansUnknown) {
  ScratchDir empty;
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(FindSessionStart(empty.path(), 100).kind, SessionStart::kUnknown);
  EXPECT_EQ(FindSessionStart(empty.path() + "/missing", 100).kind, SessionStart::kUnknown);
}

// The real /proc: a child that begins a session of its own leads it, and is
// below git exactly when the test is (run from a hook, say).
TEST(FindSessionStart, TheRealProc) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setsid() < 0) _exit(3);
    SessionStart start = FindSessionStart("/proc", getpid());
    SessionStart::Kind expected = start.git ? SessionStart::kGitOrBelow : SessionStart::kAboveGit;
    _exit(start.kind == expected && start.tty_nr == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ErrorGoesToTerminal, ComparesTheDeviceOfStandardError) {
  FakeProc proc;
  ASSERT_TRUE(proc.ok());
  proc.Add(50, "git", 1, 1);
  std::string fd = proc.root() + "/50/fd";
  ASSERT_EQ(mkdir(fd.c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/null", (fd + "/2").c_str()), 0);
  struct stat null;
  ASSERT_EQ(stat("/dev/null", &null), 0);
  unsigned maj = major(null.st_rdev), min = minor(null.st_rdev);
  unsigned encoded = (min & 0xff) | (maj << 8) | ((min & ~0xffu) << 12);
  EXPECT_TRUE(ErrorGoesToTerminal(proc.root(), 50, encoded));
  EXPECT_FALSE(ErrorGoesToTerminal(proc.root(), 50, encoded + 1));
  EXPECT_FALSE(ErrorGoesToTerminal(proc.root(), 50, 0));
  EXPECT_FALSE(ErrorGoesToTerminal(proc.root(), 51, encoded));
  // A file is no terminal.
  ASSERT_EQ(unlink((fd + "/2").c_str()), 0);
  ASSERT_EQ(symlink((proc.root() + "/50/stat").c_str(), (fd + "/2").c_str()), 0);
  EXPECT_FALSE(ErrorGoesToTerminal(proc.root(), 50, encoded));
}

}  // namespace

TEST(ParseCommandLine, SplitsAtEachNul) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(ParseCommandLine(std::string_view("git\0hook\0run\0", 13)),
            (Args{"git", "hook", "run"}));
  EXPECT_EQ(ParseCommandLine(std::string_view("a\0\0b", 4)), (Args{"a", "", "b"}));
  EXPECT_EQ(ParseCommandLine("wish"), (Args{"wish"}));
  EXPECT_EQ(ParseCommandLine(""), Args{});
}

TEST(GitCommandOf, SkipsTheOptionsBeforeTheCommand) {
  using Args = std::vector<std::string>;
  struct {
    Args argv;
    const char *command, *next;
  } cases[] = {
      {{"git", "hook", "run", "commit-msg", "--", "MSG"}, "hook", "run"},
      {{"git", "-C", "dir", "-c", "a.b=c", "--no-pager", "hook", "run"}, "hook", "run"},
      {{"git", "--git-dir", "x", "--work-tree=y", "gui"}, "gui", ""},
      {{"/usr/bin/git", "-p", "commit", "-v"}, "commit", "-v"},
      // A value that looks like a command is still the option's.
      {{"git", "-c", "hook", "commit"}, "commit", ""},
      {{"git", "-c"}, "", ""},
      {{"git"}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    auto [command, next] = GitCommandOf(c.argv);
    EXPECT_EQ(command, c.command) << testing::PrintToString(c.argv);
    EXPECT_EQ(next, c.next) << testing::PrintToString(c.argv);
  }
}

// Each chain is listed from the hook (pid 100) up, each process with its
// command line ("|" for the NUL bytes between arguments).
TEST(FindHookCaller, TheNearestGitOrGitGuiTells) {
  struct Process {
    pid_t pid;
    const char* comm;
    pid_t ppid;
    const char* cmdline;
  };
  struct {
    const char* name;
    std::vector<Process> chain;
    HookCaller::Kind kind;
    pid_t pid;
  } cases[] = {
      {"git commit",
       {{100, "commit-msg", 50, "commit-msg|MSG"},
        {50, "git", 10, "git|commit"},
        {10, "bash", 0, "bash"}},
       HookCaller::kGit,
       50},
      {"git hook run",
       {{100, "commit-msg", 50, "commit-msg|MSG"},
        {50, "git", 40, "git|hook|run|--ignore-missing|commit-msg|--|MSG"},
        {40, "wish", 1, "wish|/usr/lib/git-core/git-gui|--"},
        {1, "init", 0, "init"}},
       HookCaller::kHookRun,
       50},
      {"git hook run with options, through a hook manager's shell",
       {{100, "tijiao-commit-m", 60, "tijiao-commit-msg|MSG"},
        {60, "sh", 50, "sh|.husky/commit-msg|MSG"},
        {50, "git", 10, "git|-c|core.hooksPath=.husky|hook|run|commit-msg|--|MSG"},
        {10, "bash", 0, "bash"}},
       HookCaller::kHookRun,
       50},
      {"git gui running the hook itself",
       {{100, "commit-msg", 40, "commit-msg|MSG"},
        {40, "wish", 30, "wish|/usr/lib/git-core/git-gui|--"},
        {30, "git", 1, "git|gui"},
        {1, "init", 0, "init"}},
       HookCaller::kGitGui,
       40},
      {"git citool started from a menu",
       {{100, "commit-msg", 40, "commit-msg|MSG"},
        {40, "wish8.6", 1, "/usr/bin/wish8.6|/usr/lib/git-core/git-citool"},
        {1, "init", 0, "init"}},
       HookCaller::kGitGui,
       40},
      {"git gui as the nearest git",
       {{100, "commit-msg", 30, "commit-msg|MSG"}, {30, "git", 0, "git|citool"}},
       HookCaller::kGitGui,
       30},
      // What git gui's git runs is git's: its cleanup follows.
      {"git commit below git gui",
       {{100, "commit-msg", 50, "commit-msg|MSG"},
        {50, "git", 40, "git|commit|-F|-"},
        {40, "wish", 0, "wish|/usr/lib/git-core/git-gui|--"}},
       HookCaller::kGit,
       50},
      {"another of git's hook commands",
       {{100, "commit-msg", 50, "commit-msg"}, {50, "git", 0, "git|hook|list"}},
       HookCaller::kGit,
       50},
      {"run by hand",
       {{100, "commit-msg", 10, "commit-msg|MSG"}, {10, "bash", 1, "bash"}, {1, "init", 0, "init"}},
       HookCaller::kGit,
       0},
      {"an ancestor cannot be read",
       {{100, "commit-msg", 50, "commit-msg|MSG"}, {50, "sh", 40, "sh"}},
       HookCaller::kGit,
       0},
      {"a loop",
       {{100, "commit-msg", 50, "commit-msg"}, {50, "sh", 100, "sh"}},
       HookCaller::kGit,
       0},
  };
  for (const auto& c : cases) {
    FakeProc proc;
    ASSERT_TRUE(proc.ok());
    for (const Process& p : c.chain) {
      std::string cmdline = p.cmdline;
      for (char& ch : cmdline) ch = ch == '|' ? '\0' : ch;
      proc.Add(p.pid, p.comm, p.ppid, 10, "", cmdline + '\0');
    }
    HookCaller caller = FindHookCaller(proc.root(), 100);
    EXPECT_EQ(caller.kind, c.kind) << c.name;
    EXPECT_EQ(caller.pid, c.pid) << c.name;
  }
}
