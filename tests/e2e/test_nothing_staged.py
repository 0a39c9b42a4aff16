"""At a terminal, with nothing staged, one line before the scope question
says so (git is asked alongside the first prompt, never delaying it); on a
pipe nothing of this happens."""

import os
import subprocess
import time
import unittest

from harness import (BIN, DIALOGUE, SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest)
from dialogue_texts import TEXTS
from test_line_editor import TerminalCase
from test_signals import alive
from tmux_screen import Tmux, wrapper

NOTHING_STAGED = TEXTS["kNothingStaged"]


class NothingStagedTest(TerminalCase):
    def at_scope(self, args=()):
        """tijiao with the index as the test left it, at the scope question,
        asked for once git has had ample time to answer."""
        self.log = self.mkdir("termlog")
        self.tmux = t = Tmux(self, wrapper(BIN, self.log, args), self.env, self.repo)
        t.wait_text(TYPE_PROMPT)
        time.sleep(0.5)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        return t

    def said(self):
        return NOTHING_STAGED.strip() in self.tmux.screen()

    def test_said_before_the_scope_question(self):
        t = self.at_scope()
        rows = t.rows()
        at = max(i for i, row in enumerate(rows) if row.startswith(SCOPE_PROMPT.rstrip()))
        self.assertEqual(rows[at - 1], NOTHING_STAGED.strip())
        self.assertIn("git add", rows[at - 1])
        # The dialogue goes on; git remains the judge.
        t.type("s")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("t")
        t.keys("Enter", "Enter", "Enter", "Enter")
        self.assertNotEqual(self.wait_status(), 0)
        self.assertModesRestored()

    def test_not_said_when_something_is_staged_or_to_amend(self):
        self.stage()
        t = self.at_scope()
        self.assertFalse(self.said())
        t.type("s")
        self.answer_rest_and_commit()
        # Nothing staged now, but an amendment needs nothing staged.
        self.setUp()
        self.stage()
        self.git("commit", "-q", "-m", "first")
        t = self.at_scope(["-amend"])
        self.assertFalse(self.said())
        t.type("s")
        self.answer_rest_and_commit()
        self.assertEqual(self.git("log", "--format=%s"), "feat(s): s\n")

    def test_not_said_when_concluding_a_merge_that_changes_nothing(self):
        # After `merge --no-commit -s ours` the index is HEAD's, and git
        # makes the merge commit all the same.
        self.stage("f", "one\n")
        self.git("commit", "-q", "-m", "first")
        self.git("checkout", "-q", "-b", "side")
        self.stage("f", "side\n")
        self.git("commit", "-q", "-m", "side")
        self.git("checkout", "-q", "main")
        self.git("merge", "-q", "--no-commit", "-s", "ours", "side")
        self.assertEqual(subprocess.run(["git", "diff", "--cached", "--quiet"], cwd=self.repo,
                                        env=self.env).returncode, 0)
        t = self.at_scope()
        self.assertFalse(self.said())
        t.type("s")
        self.answer_rest_and_commit()
        self.assertEqual(self.git("log", "-1", "--format=%s"), "feat(s): s\n")
        self.assertEqual(len(self.git("log", "-1", "--format=%p").split()), 2)  # a merge

    def test_a_git_that_has_not_answered_is_stopped_and_nothing_is_said(self):
        log = self.fake_git(hang_diff=1, diff_status=0)
        t = self.at_scope()
        self.assertFalse(self.said())
        pid = int(self.logged(log, "diff_pid"))
        deadline = time.monotonic() + 5
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(alive(pid), "the git that did not answer was not stopped")
        t.type("s")
        self.answer_rest_and_commit()

    def test_a_stand_in_git_that_says_nothing_is_staged(self):
        log = self.fake_git(diff_status=0)
        t = self.at_scope()
        self.assertTrue(self.said())
        t.type("s")
        self.answer_rest_and_commit()
        calls = [eval(c) for c in self.logged(log, "calls").decode().splitlines()]
        calls = [c for c in calls if "log" not in c]  # the scopes, asked at the first prompt
        self.assertEqual(calls[0], ["diff", "--cached", "--quiet"])
        self.assertEqual(calls[1][0], "commit")

    def index_of(self, files, split=False):
        """An index of |files| entries (one blob for all), committed."""
        blob = subprocess.run(["git", "hash-object", "-w", "--stdin"], input=b"x\n", cwd=self.repo,
                              env=self.env, check=True, capture_output=True).stdout.decode().strip()
        entries = "".join("100644 %s\tf%d\n" % (blob, i) for i in range(files))
        subprocess.run(["git", "update-index", "--index-info"], input=entries.encode(),
                       cwd=self.repo, env=self.env, check=True)
        self.git("commit", "-q", "-m", "files")
        if split:
            self.git("update-index", "--split-index")

    def test_git_is_not_asked_about_a_large_index(self):
        # Nothing is staged; the stand-in says so whenever it is asked. At a
        # million files git would take a second of CPU on every start.
        cases = [(100000, False, True), (100001, False, False), (100001, True, False)]
        for files, split, asked in cases:
            with self.subTest(files=files, split=split):
                self.setUp()
                self.index_of(files, split)
                log = self.fake_git(diff_status=0)
                t = self.at_scope()
                self.assertEqual(self.said(), asked)
                calls = self.logged(log, "calls") or b""
                self.assertEqual(b"'diff'" in calls, asked, calls)
                t.kill()


class NothingOnAPipeTest(ScratchTest):
    def test_a_pipe_is_asked_nothing_and_told_nothing(self):
        log = self.fake_git(diff_status=0)
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, DIALOGUE.encode() + b"\n")
        calls = self.logged(log, "calls").decode().splitlines()
        self.assertEqual(len(calls), 1)
        self.assertIn("'commit'", calls[0])


if __name__ == "__main__":
    unittest.main()
