"""Pasting at a terminal: a bracketed paste goes into the answer being
edited whole, its line breaks kept where an answer may span lines and made
spaces in the header's parts; and what the repository's history offers is
never written to the terminal raw."""

import time
import unittest

import os

from dialogue_texts import TEXTS
from harness import (BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, SCOPE_PROMPT, SUBJECT_PROMPT,
                     TYPE_PROMPT)
from marks import measures
from test_line_editor import TerminalCase
from test_nothing_lost import NothingLostCase


class BracketedPasteTest(TerminalCase):
    def test_a_pasted_paragraph_stays_the_body(self):
        t = self.at_body_question()
        t.paste("first line\r\nsecond line\r\nthird line\r\n", bracketed=True, as_is=True)
        # The answer's own lines, still being edited: no later question yet.
        expected = [BODY_PROMPT + "first line", "second line", "third line"]
        def shown(screen):
            rows = screen.split("\n")
            return any(rows[i:i + 3] == expected for i in range(len(rows)))
        t.wait_for(shown, "the pasted lines")
        self.assertNotIn(BREAKING_PROMPT, t.screen())
        # Edited across its lines: the last line break goes, a word comes.
        t.keys("BSpace")
        t.type("!")
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        self.assertEqual(self.head_message(),
                         "feat(s): t\n\nfirst line\nsecond line\nthird line!\n")

    @measures("time")
    def test_a_long_pasted_text_arrives_whole_with_its_lines(self):
        line = "长文本 mixed with ASCII, 第%d段。"
        body = "\n".join(line % i for i in range(2500))[:64000]
        t = self.at_body_question()
        started = time.monotonic()
        t.paste(body, self.root, bracketed=True)
        t.wait_text("第%d段。" % (body.count("\n") - 1))  # the last whole line's number
        elapsed = time.monotonic() - started
        t.keys("Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(timeout=60), 0)
        self.assertModesRestored()
        self.assertEqual(self.head_message(), "feat(s): t\n\n" + body.strip() + "\n")
        self.assertLess(elapsed, 10, "the paste took %.1f s" % elapsed)

    def test_line_breaks_are_spaces_in_the_header_and_lines_in_the_footers(self):
        t = self.at_scope_question()
        t.paste("ui\r\nparser", bracketed=True, as_is=True)
        self.assertRowsShown(SCOPE_PROMPT + "ui parser")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.paste("fix the\nthing\n", bracketed=True)  # tmux sends each LF as a CR
        self.assertRowsShown(SUBJECT_PROMPT + "fix the thing")
        t.keys("Enter")
        t.wait_text(BODY_PROMPT)
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.paste("old API\ngone", bracketed=True)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.paste("#1\n#2", bracketed=True, as_is=True)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        self.assertEqual(self.head_message(),
                         "feat(ui parser): fix the thing\n\nBREAKING CHANGE: old API\ngone\n\n"
                         "Closes fix #1\n#2\n")


class UnbracketedPasteTest(TerminalCase):
    """A terminal that does not bracket a paste sends its lines as typed
    lines, all in one write: at the questions whose answers have lines they
    are one answer, not the answers of the questions after it."""

    def test_three_lines_at_once_are_one_body_and_wait_for_enter(self):
        t = self.at_body_question()
        t.paste("first line\nsecond line\nthird line\n")  # one write, LFs as CRs, no brackets
        expected = [BODY_PROMPT + "first line", "second line", "third line"]
        t.wait_for(lambda screen: any(screen.split("\n")[i:i + 3] == expected
                                      for i in range(len(screen.split("\n")))),
                   "the pasted lines")
        # Nothing answered after it, nothing committed, however long one waits.
        time.sleep(0.5)
        self.assertNotIn(BREAKING_PROMPT, t.screen())
        self.assertFalse(self.written("status"))
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        self.assertEqual(self.head_message(),
                         "feat(s): t\n\nfirst line\nsecond line\nthird line\n")

    def test_enters_typed_ahead_stay_answers(self):
        # One line and the Enters of the questions after it, in one write:
        # as typed ahead while the program was busy, each is an answer.
        t = self.at_body_question()
        t.bytes(b"just the body\r\r\r")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n\njust the body\n")

    def test_lines_at_once_at_the_subject_are_still_answers(self):
        # The header's answers are one line: there a line is an answer, as
        # always; the lines left for the body are one paste there.
        t = self.at_scope_question()
        t.paste("s\nt\nbody 1\nbody 2\n")
        t.wait_text("body 2")
        time.sleep(0.3)
        self.assertNotIn(BREAKING_PROMPT, t.screen())
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n\nbody 1\nbody 2\n")


class HistoryOnTheScreenTest(TerminalCase):
    def test_scopes_from_history_cannot_write_to_the_terminal(self):
        self.git("commit", "-q", "--allow-empty", "-m", "fix(a\x1b[31mRED\x1b]0;PWN\x07b): x")
        self.git("commit", "-q", "--allow-empty", "-m", "feat(another): y")
        t = self.at_scope_question()
        title = t.title()
        t.type("a")
        t.keys("Tab", "Tab")
        t.wait_text("another  a\ufffd[31mRED\ufffd]0;PWN\ufffdb")
        self.assertEqual(t.title(), title)
        self.assertNotIn("PWN", t.title())
        # Nothing drawn in colour: the screen holds no attribute at all.
        self.assertNotIn("\x1b[", t.run("capture-pane", "-p", "-e", "-t", "t"))
        t.keys("C-u")
        t.type("s")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "s")

    def test_breaking_change_headers_offer_their_scope(self):
        for subject in ("chore(dep)!: drop the old API", "feat(ui): b"):
            self.git("commit", "-q", "--allow-empty", "-m", subject)
        t = self.at_scope_question()
        t.keys("Up")
        self.assertRowsShown(SCOPE_PROMPT + "ui")
        t.keys("Up")
        self.assertRowsShown(SCOPE_PROMPT + "dep")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "dep")


if __name__ == "__main__":
    unittest.main()


MARK = "\ufffd"


class ControlCharactersTest(NothingLostCase):
    """A paste that carries control characters: refused at the question
    with their names, the text kept in the line (each shown as a mark) to
    be edited; nothing of them reaches the message or acts on the
    terminal."""

    def at_scope(self):
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        return t

    def paste_bytes(self, t, data):
        # As a terminal sends a bracketed paste: every byte inside kept.
        t.bytes(b"\x1b[200~" + data + b"\x1b[201~")

    def test_pasted_controls_are_refused_and_kept_for_editing(self):
        cases = [
            # At the subject (one line) and at the body (several).
            (SUBJECT_PROMPT, b"red \x1b[31mtext\x1b[0m", "ESC", "red " + MARK + "[31mtext" + MARK + "[0m"),
            (SUBJECT_PROMPT, b"ab\x08\x08cd", "BS", "ab" + MARK + MARK + "cd"),
            (SUBJECT_PROMPT, b"a\x00b", "NUL", "a" + MARK + "b"),
            (BODY_PROMPT, b"\x1b]0;pwned\x07line", "ESC BEL", MARK + "]0;pwned" + MARK + "line"),
        ]
        for i, (prompt, pasted, names, shown) in enumerate(cases):
            with self.subTest(pasted=pasted):
                self.stage("case%d" % i)  # a commit of its own
                t = self.at_scope()
                t.type("s")
                t.keys("Enter")
                if prompt == BODY_PROMPT:
                    t.wait_text(SUBJECT_PROMPT)
                    t.type("t")
                    t.keys("Enter")
                t.wait_text(prompt)
                self.paste_bytes(t, pasted)
                self.assertRowsShown(prompt + shown)
                t.keys("Enter")
                t.wait_text(TEXTS["kControlsRefused"] + names + TEXTS["kControlsRefusedEdit"][:2])
                # Asked again, the pasted text in the line to edit.
                self.assertRowsShown(prompt + shown)
                self.assertNotEqual(t.title(), "pwned")
                t.keys("C-u")
                t.type("clean")
                t.keys("Enter")
                for later in (SUBJECT_PROMPT, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT)[
                        (SUBJECT_PROMPT, BODY_PROMPT).index(prompt) + 1:]:
                    t.wait_text(later)
                    t.keys("Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertModesRestored()
                self.assertEqual(self.head_message(), "feat(s): clean\n" if prompt == SUBJECT_PROMPT
                                 else "feat(s): t\n\nclean\n")

    def test_what_git_and_its_hooks_print_does_not_act_on_the_terminal(self):
        # A hook that sets the title and draws over its own words, and
        # colours that stay colours.
        hook = os.path.join(self.repo, ".git", "hooks", "pre-commit")
        with open(hook, "w") as f:
            f.write("#!/bin/sh\nprintf '\\033]0;pwned\\007lint: ok\\b\\b!!\\n"
                    "\\033[32mgreen\\033[0m\\n'\n")
        os.chmod(hook, 0o755)
        t = self.at_scope()
        for answer in ("s", "t", ""):
            t.type(answer)
            t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        t.wait_text(MARK + "]0;pwned" + MARK + "lint: ok" + MARK + MARK + "!!")
        self.assertNotEqual(t.title(), "pwned")
        colours = self.tmux.run("capture-pane", "-p", "-e", "-t", "t")
        self.assertIn("\x1b[32mgreen", colours)
