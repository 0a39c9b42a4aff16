"""Stopping, continuing and ending tijiao from outside while an answer is
edited: the cursor comes back where it was, a stopped tijiao can be ended,
and every signal that ends it leaves the terminal's modes as they were."""

import os
import signal
import subprocess
import unittest

from harness import BIN, SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT
from test_line_editor import TerminalCase
from test_signals import alive, wait_for
from tmux_screen import Tmux, wrapper


class JobControlCase(TerminalCase):
    def in_shell(self):
        """tijiao at the scope question, started by an interactive bash
        that can stop, continue and kill it."""
        self.stage()
        self.log = self.mkdir("termlog")
        self.tmux = t = Tmux(self, "bash --norc --noprofile -i", self.env, self.repo)
        t.wait_text("bash")
        t.type("PS1='> '\r")
        t.wait_for(lambda s: s.rstrip().endswith(">"), "the shell's prompt")
        self.shell_command("stty -g > %s/before; %s" % (self.log, BIN), None)
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        return t

    def shell_command(self, command, done_file):
        self.tmux.type(command + "\r")
        if done_file:
            path = os.path.join(self.log, done_file)
            wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, command)

    def modes_now(self, name):
        self.shell_command("stty -g > %s/%s" % (self.log, name), name)
        return self.logged_text(name)

    def tijiao_pid(self, parent):
        with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
            pids = [int(p) for p in f.read().split()]
        self.assertEqual(len(pids), 1)
        return pids[0]

    def pane_pid(self):
        return int(self.tmux.run("display-message", "-p", "-t", "t", "#{pane_pid}"))

    def assertNothingCommitted(self):
        self.assertEqual(subprocess.run(["git", "rev-list", "--all"], cwd=self.repo, env=self.env,
                                        capture_output=True).stdout, b"")


class CursorComesBackTest(JobControlCase):
    def test_ctrl_z_and_fg_keep_the_cursor_where_it_was(self):
        t = self.in_shell()
        t.type("abcdef")
        t.keys("Left", "Left", "Left")
        # Keys the editor has not read yet would be thrown away with the
        # terminal's input when Ctrl-Z stops it: the cursor shows they were.
        column = sum(1 if ord(c) < 0x1100 else 2 for c in SCOPE_PROMPT + "abc")
        t.wait_for(lambda s: s.split("\n")[-1].startswith(SCOPE_PROMPT + "abcdef")
                   and t.cursor()[0] == column, "the cursor three places back")
        t.keys("C-z")
        t.wait_text("Stopped")
        t.type("fg\r")
        t.wait_for(lambda s: s.split("\n")[-1].startswith(SCOPE_PROMPT + "abcdef"),
                   "the line drawn again")
        self.assertCursorAt(SCOPE_PROMPT + "abc")
        t.type("X")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        t.keys("Enter", "Enter", "Enter", "Enter")
        t.wait_text("feat(abcXdef): s")
        self.assertEqual(self.logged_text("before"), self.modes_now("after"))

    def test_ctrl_l_keeps_the_cursor_where_it_was(self):
        t = self.at_scope_question()
        t.type("abcdef")
        t.keys("Left", "Left", "Left", "C-l")
        t.wait_for(lambda s: s.split("\n")[0] == SCOPE_PROMPT + "abcdef", "the line at the top")
        self.assertCursorAt(SCOPE_PROMPT + "abc")
        t.type("X")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "abcXdef")


class EndingFromOutsideTest(JobControlCase):
    def assertKillEndsStopped(self, stop):
        """tijiao stopped at the scope question by |stop| (a function of the
        pane and tijiao's pid) ends at the shell's kill %1, the terminal's
        modes put back and nothing committed."""
        t = self.in_shell()
        t.type("abc")
        t.wait_text(SCOPE_PROMPT + "abc")
        pid = self.tijiao_pid(self.pane_pid())
        stop(t, pid)
        t.wait_text("Stopped")
        # bash sends SIGTERM, then SIGCONT to let the stopped job take it:
        # continued in the background, tijiao must end without touching the
        # terminal (which would stop it again, for tty output).
        t.type("kill %1\r")
        wait_for(lambda: not alive(pid), "tijiao to end")
        # bash tells how the job ended before its next prompt.
        self.assertEqual(self.logged_text("before"), self.modes_now("after"))
        t.wait_text("Terminated")
        self.assertNotIn("tty output", t.screen())
        self.assertNothingCommitted()

    def test_kill_ends_a_stopped_tijiao(self):
        self.assertKillEndsStopped(lambda t, pid: t.keys("C-z"))

    def test_kill_ends_a_tijiao_stopped_from_outside(self):
        # SIGSTOP cannot be caught: the terminal is still in the editor's
        # modes when bash takes it back, and when kill %1 continues tijiao
        # in the background they must still be put back, without a stop.
        self.assertKillEndsStopped(lambda t, pid: os.kill(pid, signal.SIGSTOP))

    def test_bg_then_fg_goes_on_with_the_answer(self):
        t = self.in_shell()
        t.type("abc")
        # Keys the editor has not read yet go with the terminal's input when
        # Ctrl-Z stops it: the answer is on the screen first.
        t.wait_text(SCOPE_PROMPT + "abc")
        t.keys("C-z")
        t.wait_text("Stopped")
        pid = self.tijiao_pid(self.pane_pid())
        t.type("bg\r")
        t.wait_for(lambda s: "&" in s.split("\n")[-2] or "&" in s.split("\n")[-1], "bg")
        self.assertTrue(alive(pid))
        self.assertNotIn("tty output", t.screen())
        t.type("fg\r")
        t.wait_for(lambda s: s.split("\n")[-1].startswith(SCOPE_PROMPT + "abc"),
                   "the line drawn again")
        t.type("d")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        t.keys("Enter", "Enter", "Enter", "Enter")
        t.wait_text("feat(abcd): s")

    # Every signal whose default action ends the process, but the four the
    # editor hands back to the caller (see test_line_editor).
    FATAL = ("SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGXFSZ",
             "SIGABRT", "SIGSYS", "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP", "SIGPIPE",
             "SIGIO", "SIGPWR", "SIGSTKFLT")

    def test_every_signal_that_ends_tijiao_restores_the_terminal(self):
        names = [n for n in self.FATAL if hasattr(signal, n)] + ["SIGRTMIN", "SIGRTMAX"]
        if os.environ.get("TIJIAO_SANITIZED"):
            # The sanitizers' runtime takes these itself and ends the
            # process its own way, once the modes are back.
            names = [n for n in names if n not in ("SIGSEGV", "SIGBUS", "SIGFPE")]
        for name in names:
            sig = getattr(signal, name)
            with self.subTest(signal=name):
                self.setUp()
                t = self.at_scope_question()
                t.type("abc")
                t.wait_text(SCOPE_PROMPT + "abc")
                os.kill(self.tijiao_pid(self.pane_pid()), sig)
                self.assertEqual(self.wait_status(), 128 + sig, t.screen())
                self.assertModesRestored()
                self.assertNothingCommitted()

    def test_a_signal_the_caller_ignores_stays_ignored(self):
        self.stage()
        self.log = self.mkdir("termlog")
        prefix = ["sh", "-c", 'trap "" USR1; exec "$0" "$@"']
        self.tmux = t = Tmux(self, wrapper(BIN, self.log, prefix=prefix), self.env, self.repo)
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.type("ab")
        os.kill(self.tijiao_pid(self.pane_pid()), signal.SIGUSR1)
        t.type("c")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "abc")


if __name__ == "__main__":
    unittest.main()
