"""Signals that reach tijiao while git runs: they are passed on to git,
tijiao waits for git to end, removes the message file, and only then ends
by the same signal. No git may outlive tijiao."""

import os
import signal
import subprocess
import time
import unittest

from harness import ANSWERS, BIN, ScratchTest

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


def default_signals():
    # Whoever started the test run may have ignored SIGINT and SIGQUIT (a
    # script's "cmd &" does); tijiao keeps ignored signals ignored, so start
    # it with them at their default.
    for sig in SIGNALS:
        signal.signal(sig, signal.SIG_DFL)


def alive(pid):
    """Whether |pid| is a process that is still running (not a zombie)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        # Gone before it was opened, or between the open and the read.
        return False


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def wait_for(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


class SignalWhileGitRunsTest(ScratchTest):
    def start(self):
        proc = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                env=self.env, cwd=self.repo, preexec_fn=default_signals)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.stdin.write(ANSWERS.encode())
        proc.stdin.close()
        return proc

    def no_git_left(self, pid):
        """Cleanup check: a git still running is a failure, not something to
        kill quietly."""
        if alive(pid):
            os.kill(pid, signal.SIGKILL)
            raise AssertionError("git %d was still running after tijiao ended" % pid)

    def test_each_signal_is_passed_on_and_waited_for_with_a_stand_in_git(self):
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                log = self.fake_git(wait=1)
                proc = self.start()
                wait_for(lambda: self.logged(log, "waiting") is not None, "git to start")
                git_pid = int(self.logged(log, "pid"))
                self.addCleanup(self.no_git_left, git_pid)
                self.assertEqual(len(os.listdir(self.tmp)), 1)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=30), -sig)
                # git got the same signal, and had finished with it before
                # tijiao ended.
                self.assertEqual(self.logged(log, "signals"), sig.name.encode() + b"\n")
                self.assertIsNotNone(self.logged(log, "ended"))
                self.assertFalse(alive(git_pid))
                self.assertTmpEmpty()

    def test_a_second_signal_is_passed_on_too(self):
        log = self.fake_git(wait=1)
        proc = self.start()
        wait_for(lambda: self.logged(log, "waiting") is not None, "git to start")
        git_pid = int(self.logged(log, "pid"))
        self.addCleanup(self.no_git_left, git_pid)
        proc.send_signal(signal.SIGINT)
        wait_for(lambda: self.logged(log, "ending") is not None, "git to take the signal")
        proc.send_signal(signal.SIGTERM)
        # tijiao ends by the first one, once git has ended.
        self.assertEqual(proc.wait(timeout=30), -signal.SIGINT)
        self.assertEqual(self.logged(log, "signals"), b"SIGINT\nSIGTERM\n")
        self.assertFalse(alive(git_pid))
        self.assertTmpEmpty()

    def test_real_git_with_a_slow_hook_makes_no_commit(self):
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                self.setUp()
                self.stage()
                hook_pid_file = os.path.join(self.root, "hook.pid")
                hook = os.path.join(self.repo, ".git", "hooks", "commit-msg")
                with open(hook, "w") as f:
                    f.write("#!/bin/sh\necho $$ > '%s'\nsleep 2\n" % hook_pid_file)
                os.chmod(hook, 0o755)
                proc = self.start()
                wait_for(lambda: os.path.exists(hook_pid_file) and
                         os.path.getsize(hook_pid_file) > 0, "the hook to start")
                git_pids = children(proc.pid)
                self.assertEqual(len(git_pids), 1, git_pids)
                git_pid = git_pids[0]
                self.addCleanup(self.no_git_left, git_pid)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=30), -sig)
                self.assertFalse(alive(git_pid), "git outlived tijiao")
                self.assertTmpEmpty()
                # The hook is not git; it may run on, but once it has ended
                # there is still no commit.
                with open(hook_pid_file) as f:
                    hook_pid = int(f.read())
                wait_for(lambda: not alive(hook_pid), "the hook to end", timeout=30)
                commits = subprocess.run(["git", "rev-list", "--all"], cwd=self.repo,
                                         env=self.env, capture_output=True).stdout
                self.assertEqual(commits, b"", "a commit was made after the signal")


if __name__ == "__main__":
    unittest.main()
