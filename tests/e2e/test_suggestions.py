"""At a terminal, Up/Down and Tab offer the scopes of the repository's own
recent commits, and Tab completes type names; nothing of this on a pipe."""

import os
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

    def test_git_is_asked_once_and_only_when_wanted(self):
        log = self.fake_git(log_output="feat(one): x\nfix(two): y\n")
        # Never asked without Up, Down or Tab at the scope question.
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.type("s")
        self.answer_rest_and_commit()
        # (At a terminal git may also have been asked whether anything is
        # staged, if it answered in time: test_nothing_staged.)
        calls = [c for c in self.logged(log, "calls").decode().splitlines() if "'diff'" not in c]
        self.assertEqual(len(calls), 1)
        self.assertIn("'commit'", calls[0])

        self.setUp()
        log = self.fake_git(log_output="feat(one): x\nfix(two): y\n")
        t = self.at_scope_question()
        t.keys("Up")
        self.line_is("one")
        t.keys("Up", "Down", "Tab")
        self.line_is("one")
        self.answer_rest_and_commit()
        calls = [eval(c) for c in self.logged(log, "calls").decode().splitlines()]
        calls = [c for c in calls if c[0] != "diff"]
        self.assertEqual(calls[0], ["-c", "log.showSignature=false", "--no-pager", "log",
                                    "--no-color", "-n", "500", "--format=%s"])
        self.assertEqual(len(calls), 2)  # the history once, then the commit
        self.assertEqual(calls[1][0], "commit")

    @measures("time")
    def test_a_git_that_hangs_is_stopped(self):
        log = self.fake_git(hang_log=1)
        t = self.at_scope_question()
        started = time.monotonic()
        t.keys("Up")
        wait_for(lambda: self.logged(log, "log_pid") is not None, "git to be asked")
        git_pid = int(self.logged(log, "log_pid"))
        t.type("x")  # typed meanwhile; it waits, then appears
        self.line_is("x")
        self.assertLess(time.monotonic() - started, 5)
        self.assertFalse(alive(git_pid), "the hanging git was not stopped")
        self.answer_rest_and_commit()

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
