"""At a terminal, Up/Down and Tab offer the scopes of the repository's own
recent commits, and Tab completes type names; nothing of this on a pipe."""

import os
import shutil
import subprocess
import time
import unittest

from harness import SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT
from marks import measures
from test_line_editor import TerminalCase
from test_signals import alive, wait_for


class SuggestionsTest(TerminalCase):
    def make_history(self):
        # Oldest first; git log gives them newest first.
        for subject in ("feat(core): a", "fix(ui): b", "docs: no scope", "Merge branch 'x'",
                        "chore(ci): c", "fix(core): d", "test(界面): e"):
            self.git("commit", "-q", "--allow-empty", "-m", subject)

    def line_is(self, text):
        self.assertRowsShown(SCOPE_PROMPT + text)

    def test_up_and_down_step_through_recent_scopes(self):
        self.make_history()
        t = self.at_scope_question()
        t.type("typed")
        for key, shown in (("Up", "界面"), ("Up", "core"), ("Up", "ci"), ("Up", "ui"),
                           ("Up", "ui"),  # the oldest stays
                           ("Down", "ci"), ("C-n", "core"), ("C-p", "ci"), ("Down", "core"),
                           ("Down", "界面"), ("Down", "typed"),  # what was typed comes back
                           ("Down", "typed")):
            with self.subTest(key=key, shown=shown):
                t.keys(key)
                self.line_is(shown)
        t.keys("Up", "Up")
        t.type("2")
        self.line_is("core2")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "core2")

    def test_tab_completes_and_a_second_tab_lists(self):
        self.make_history()
        t = self.at_scope_question(width=40)
        t.type("c")
        t.keys("Tab")
        self.line_is("c")  # core and ci share only "c"
        t.keys("Tab")
        t.wait_text("core  ci")
        self.line_is("c")  # drawn again under the list
        t.type("o")
        t.keys("Tab")
        self.line_is("core")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "core")

    def test_a_list_longer_than_a_row_ends_in_a_count(self):
        for i in range(30):
            self.git("commit", "-q", "--allow-empty", "-m", "feat(scope%02d): x" % i)
        t = self.at_scope_question(width=40)
        t.type("s")
        t.keys("Tab")
        self.line_is("scope")
        t.keys("Tab")
        screen = t.wait_text("共 30 个")
        listed = [row for row in screen.split("\n") if "共 30 个" in row][0]
        self.assertTrue(listed.startswith("scope29  scope28"), listed)
        self.assertLessEqual(len(listed) + listed.count("共") + listed.count("个"), 40)
        self.line_is("scope")
        t.keys("C-u")
        t.type("x")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "x")

    def test_tab_completes_type_names(self):
        for typed, completed, header in (("fe", "feat", "feat"), ("re", "refactor", "refactor"),
                                         ("ch", "chore", "chore")):
            with self.subTest(typed=typed):
                self.setUp()
                t = self.start()
                t.wait_text(TYPE_PROMPT)
                t.type(typed)
                t.keys("Tab")
                self.assertRowsShown(TYPE_PROMPT + completed)
                t.keys("Enter")
                t.wait_text(SCOPE_PROMPT)
                t.type("s")
                t.keys("Enter")
                t.wait_text(SUBJECT_PROMPT)
                t.type("t")
                t.keys("Enter", "Enter", "Enter", "Enter")
                self.assertEqual(self.wait_status(), 0)
                self.assertEqual(self.git("log", "-1", "--format=%s"), header + "(s): t\n")
        # Several names: the second Tab lists them; numbers stay as they are.
        self.setUp()
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.type("f")
        t.keys("Tab", "Tab")
        t.wait_text("feat  fix")
        t.keys("C-u")
        t.type("3")
        t.keys("Tab")
        self.assertRowsShown(TYPE_PROMPT + "3")

    def test_no_suggestions_where_git_has_no_history_to_give(self):
        # A repository without a commit yet: git log fails there, and says
        # so. (Outside a repository, at a terminal, no question is asked.)
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.keys("Up", "Tab", "Tab")
        t.type("x")
        self.line_is("x")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        self.assertNotIn("fatal", t.screen())

    LOG_ARGS = ["-c", "log.showSignature=false", "--no-pager", "log", "--no-color", "-n", "500",
                "--format=%s"]

    def calls_but_diff(self, log):
        # (At a terminal git may also have been asked whether anything is
        # staged, if it answered in time: test_nothing_staged.)
        calls = [eval(c) for c in self.logged(log, "calls").decode().splitlines()]
        return [c for c in calls if c[0] != "diff"]

    def test_git_is_asked_once_from_the_first_prompt(self):
        # Asked beside the first prompt, so that the scopes are there when
        # wanted; once, whether or not they are wanted.
        for keys in ((), ("Up", "Up", "Down", "Tab")):
            with self.subTest(keys=keys):
                self.setUp()
                log = self.fake_git(log_output="feat(one): x\nfix(two): y\n")
                t = self.start()
                t.wait_text(TYPE_PROMPT)
                wait_for(lambda: self.logged(log, "log_pid") is not None,
                         "git to be asked at the first prompt")
                t.type("1")
                t.keys("Enter")
                t.wait_text(SCOPE_PROMPT)
                if keys:
                    t.keys("Up")
                    self.line_is("one")
                    t.keys(*keys)
                    self.line_is("one")
                else:
                    t.type("s")
                self.answer_rest_and_commit()
                calls = self.calls_but_diff(log)
                self.assertEqual(calls[0], self.LOG_ARGS)
                self.assertEqual(len(calls), 2, calls)  # the history once, then the commit
                self.assertEqual(calls[1][0], "commit")

    @measures("time")
    def test_a_git_that_hangs_holds_no_key_and_is_stopped(self):
        log = self.fake_git(hang_log=1)
        t = self.at_scope_question()
        wait_for(lambda: self.logged(log, "log_pid") is not None, "git to be asked")
        git_pid = int(self.logged(log, "log_pid"))
        t.keys("Up")
        t.type("x")  # typed right after: shown at once, git or no git
        self.line_is("x")
        # Up waits so long for a scope, then gives up on git and stops it;
        # the next Up asks again.
        t.keys("C-u", "Up")
        wait_for(lambda: not alive(git_pid), "the hanging git to be stopped", timeout=5)
        t.keys("Up")
        wait_for(lambda: self.logged(log, "log_pid") != str(git_pid).encode(),
                 "git to be asked again")
        second = int(self.logged(log, "log_pid"))
        t.type("y")
        self.line_is("y")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        # No question offers scopes after this one: git goes with it.
        wait_for(lambda: not alive(second), "git to be stopped after the scope question", timeout=5)
        t.type("s")
        t.keys("Enter", "Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(), 0)
        logs = [c for c in self.calls_but_diff(log) if c == self.LOG_ARGS]
        self.assertEqual(len(logs), 2)

    def many_commits(self, count):
        """|count| commits on the branch, made at once by git fast-import,
        their subjects in tijiao's layout with 37 scopes, the newest
        "scope{(count - 1) % 37}"."""
        branch = self.git("symbolic-ref", "HEAD").strip()
        def stream():
            for i in range(count):
                subject = b"feat(scope%d): change %d" % (i % 37, i)
                content = b"change %d\n" % i
                yield (b"commit %s\ncommitter T <t@example.com> %d +0000\ndata %d\n%s\n"
                       b"M 100644 inline f\ndata %d\n%s\n" % (
                           branch.encode(), 1700000000 + i, len(subject), subject,
                           len(content), content))
        subprocess.run(["git", "fast-import", "--quiet"], input=b"".join(stream()),
                       cwd=self.repo, env=self.env, check=True)
        self.git("reset", "-q", "--hard")

    def slow_log(self, seconds):
        """git on PATH as itself, but its history of headers begins only
        |seconds| after it is asked (its process id, which stays, in
        log_pid first): a slow disk, a cold cache, a huge repository."""
        bin_dir = self.mkdir("slowbin")
        log = self.mkdir("slowlog")
        real = shutil.which("git", path=self.env["PATH"])
        with open(os.path.join(bin_dir, "git"), "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" log "*) echo $$ > %s/log_pid; sleep %s;; esac\n'
                    'exec %s "$@"\n' % (log, seconds, real))
        os.chmod(os.path.join(bin_dir, "git"), 0o755)
        self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        return os.path.join(log, "log_pid")

    @measures("time")
    def test_a_key_typed_right_after_up_is_shown_while_git_still_reads(self):
        self.many_commits(20000)
        pid_file = self.slow_log(3)
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        # Asked beside the first prompt, before any Up.
        wait_for(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0,
                 "git to be asked at the first prompt")
        git_pid = int(open(pid_file).read())
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.keys("Up")
        t.type("x")
        self.line_is("x")
        # The key was on the screen with git still at work: nothing waited
        # for it, nor stopped it.
        self.assertTrue(alive(git_pid), "the key waited for git, or git was stopped")
        # Left to run, it gives the scopes: the newest comes with the next Up.
        wait_for(lambda: not alive(git_pid), "git to end", timeout=15)
        t.keys("C-u", "Up")
        self.line_is("scope%d" % (19999 % 37))
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "scope%d" % (19999 % 37))

    def test_a_pipe_gets_none_of_this(self):
        log = self.fake_git(log_output="feat(one): x\n")
        result = self.run_tijiao(input="fe\t\n1\n\x1b[A\nsubject\n\n\n\n")
        self.assertEqual(result.returncode, 0)
        calls = self.logged(log, "calls").decode().splitlines()
        self.assertEqual(len(calls), 1)  # the commit only
        # "fe<TAB>" is no type name on a pipe; the arrow's bytes are the scope.
        self.assertEqual(self.logged(log, "message"), b"feat(\x1b[A): subject\n\n")


if __name__ == "__main__":
    unittest.main()
