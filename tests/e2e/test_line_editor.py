"""Answers edited at a terminal, seen through a real terminal emulator
(tmux): what the screen shows while keys are pressed, the bytes that reach
the commit, and the terminal's modes afterwards."""

import os
import signal
import subprocess
import time
import unittest

from harness import (BIN, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, INPUT_ENDED,
                     SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest)
from dialogue_texts import TEXTS
from test_terminal import start_on_terminal
from dialogue_texts import TEXTS
from gnu_screen import GnuScreen
from tmux_screen import Tmux, WrapperLog, layout, wrapper


class TerminalCase(WrapperLog, ScratchTest):
    """tijiao in a tmux pane, started by a shell that records the terminal's
    modes before and after it, and its exit status."""

    def start(self, width=80, args=(), env=None, trap_signals=False):
        # Something to commit, where a real git will commit it.
        if "FAKE_GIT_LOG" not in self.env and os.path.isdir(os.path.join(self.repo, ".git")):
            self.stage()
        self.log = self.mkdir("termlog")
        prefix = ["env"] + ["%s=%s" % kv for kv in (env or {}).items()] if env else []
        command = wrapper(BIN, self.log, args, trap_signals, prefix)
        self.tmux = Tmux(self, command, self.env, self.repo, width=width)
        return self.tmux

    def assertRowsShown(self, text, width=None):
        """The screen shows |text| (a prompt and what follows it) laid out
        as a terminal |width| wide lays it out, row after row."""
        width = width or self.tmux.width
        expected = [row.rstrip() for row in layout(text, width)]
        def shown(screen):
            rows = screen.split("\n")
            return any(rows[i:i + len(expected)] == expected for i in range(len(rows)))
        self.tmux.wait_for(shown, "rows %r" % expected)

    def assertCursorAt(self, text_before_cursor, width=None):
        """The cursor is right after |text_before_cursor| (from the prompt)
        as laid out on the screen."""
        width = width or self.tmux.width
        rows = layout(text_before_cursor, width)
        col = sum(1 if ord(c) < 0x1100 else 2 for c in rows[-1])
        screen = self.tmux.rows()
        # The prompt's first row is the last row that starts with it.
        prompt_row = max(i for i, r in enumerate(screen) if r.startswith(text_before_cursor[:8]))
        if col == width:  # a full row: the cursor waits at its last column
            col -= 1
        self.assertEqual(self.tmux.cursor(), (col, prompt_row + len(rows) - 1))

    def answer_rest_and_commit(self):
        t = self.tmux
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        for prompt in (SUBJECT_PROMPT, BODY_PROMPT, BREAKING_PROMPT):
            t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()

    def committed_scope(self):
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        header = message.split("\n", 1)[0]
        self.assertTrue(header.startswith("feat(") and header.endswith("): s"), header)
        return header[len("feat("):-len("): s")]

    def at_scope_question(self, width=80, env=None, trap_signals=False):
        t = self.start(width=width, env=env, trap_signals=trap_signals)
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        return t

    def at_body_question(self):
        """Type 1, scope s, subject t; the body prompt waits."""
        t = self.at_scope_question()
        t.type("s")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("t")
        t.keys("Enter")
        t.wait_text(BODY_PROMPT)
        return t


def act(t, steps):
    for kind, what in steps:
        if kind == "type":
            t.type(what)
        elif kind == "keys":
            t.keys(*what.split())
        elif kind == "pause":  # a lone Escape is a key only once nothing follows it soon
            time.sleep(what)
        else:
            t.bytes(what)


class EditingKeysTest(TerminalCase):
    # Key presses at the scope question -> what the line shows (after the
    # prompt) and the scope committed (trimmed, as every answer is).
    CASES = [
        ("wide backspace", [("type", "界面你好"), ("keys", "BSpace BSpace"), ("type", "世界")],
         "界面世界", None),
        ("arrows", [("type", "abc"), ("keys", "Left Left"), ("type", "X")], "aXbc", None),
        ("ctrl-b ctrl-f", [("type", "abc"), ("keys", "C-b C-b C-f"), ("type", "X")], "abXc", None),
        ("home end", [("type", "bc"), ("keys", "Home"), ("type", "a"), ("keys", "End"),
                      ("type", "d")], "abcd", None),
        ("ctrl-a ctrl-e", [("type", "bc"), ("keys", "C-a"), ("type", "a"), ("keys", "C-e"),
                           ("type", "d")], "abcd", None),
        ("delete and ctrl-d", [("type", "xabcd"), ("keys", "Home DC End Left C-d")], "abc", None),
        ("wide arrows delete", [("type", "中文字"), ("keys", "Left Left DC"), ("type", "z")],
         "中z字", None),
        ("alt-b alt-f", [("type", "foo bar baz"), ("keys", "M-b M-b"), ("type", "X"),
                         ("keys", "M-f"), ("type", "Y")], "foo XbarY baz", None),
        ("ctrl-left ctrl-right", [("type", "foo bar"), ("keys", "C-Left"), ("type", "X"),
                                  ("keys", "C-Right C-Left C-Left"), ("type", "Y")],
         "Yfoo Xbar", None),
        ("ctrl-w", [("type", "foo bar"), ("keys", "C-w"), ("type", "baz")], "foo baz", None),
        ("ctrl-w over chinese", [("type", "修复 界面错误"), ("keys", "C-w"), ("type", "问题")],
         "修复 问题", None),
        ("ctrl-k ctrl-y", [("type", "abc def"), ("keys", "C-a C-k"), ("type", "X"),
                           ("keys", "C-y")], "Xabc def", None),
        ("ctrl-u", [("type", "abc def"), ("keys", "Left Left Left C-u"), ("type", "Z")], "Zdef",
         None),
        ("alt-backspace", [("type", "foo bar"), ("keys", "M-BSpace")], "foo", "foo"),
        ("alt-d", [("type", "foo bar"), ("keys", "C-a M-d")], " bar", "bar"),
        ("ignored keys", [("type", "a"), ("keys", "C-g C-x C-t C-o C-v"),
                          ("bytes", b"\x1b[201~"), ("type", "b"), ("bytes", b"\x1b[15~"),
                          ("bytes", b"\x1bOP"), ("bytes", b"\x1b[[A"), ("type", "c"),
                          ("keys", "Escape"), ("pause", 0.3), ("type", "d")], "abcd", None),
    ]

    def test_keys_edit_the_answer(self):
        for name, steps, shown, committed in self.CASES:
            with self.subTest(name):
                self.setUp()
                t = self.at_scope_question()
                act(t, steps)
                self.assertRowsShown(SCOPE_PROMPT + shown)
                self.answer_rest_and_commit()
                expected = committed if committed is not None else shown
                self.assertEqual(self.committed_scope(), expected)

    def test_sequences_of_other_terminals(self):
        # SS3 and CSI arrows, rxvt's Home/End, xterm's Ctrl-Left, rxvt's
        # Ctrl-Left, the Linux console's Home/End/Delete.
        t = self.at_scope_question()
        act(t, [("type", "abcd"), ("bytes", b"\x1bOD"), ("bytes", b"\x1b[D"), ("type", "X"),
                ("bytes", b"\x1b[7~"), ("type", "H"), ("bytes", b"\x1b[8~"), ("type", "E"),
                ("bytes", b"\x1b[1;5D"), ("type", "W"), ("bytes", b"\x1bOF"), ("type", " z"),
                ("bytes", b"\x1bOd"), ("type", "R"), ("bytes", b"\x1b[1~"), ("bytes", b"\x1b[3~"),
                ("bytes", b"\x1b[4~"), ("type", "!")])
        # abcd -> abXcd -> HabXcd -> HabXcdE -> WHabXcdE -> WHabXcdE z
        # -> WHabXcdE Rz -> HabXcdE Rz -> HabXcdE Rz!
        self.assertRowsShown(SCOPE_PROMPT + "HabXcdE Rz!")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "HabXcdE Rz!")

    def test_bytes_that_are_not_utf8_are_kept(self):
        # tmux passes on no invalid UTF-8, so this one is typed on a bare
        # pseudo-terminal: the byte reaches the message, a mark the screen.
        # (A stand-in git: real git takes such a message for Latin-1.)
        log = self.fake_git()
        proc, master, screen = start_on_terminal(self, [BIN], dict(self.env, TERM="xterm"),
                                                 self.repo)
        screen.wait_for(TYPE_PROMPT)
        os.write(master, b"1\r")
        screen.wait_for(SCOPE_PROMPT)
        os.write(master, b"a\xffb")
        screen.wait_for("a\ufffdb")
        os.write(master, b"\rs\r\r\r\r")
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(self.logged(log, "message"), b"feat(a\xffb): s\n\n")

    def test_ctrl_l_redraws_at_the_top(self):
        t = self.at_scope_question()
        t.type("abc")
        t.keys("C-l")
        t.type("d")
        t.wait_for(lambda s: s.split("\n")[0] == SCOPE_PROMPT + "abcd", "the line at the top")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "abcd")

    def test_the_editor_works_whatever_the_locale(self):
        for env in ({"LANG": "C"}, {"LC_ALL": "C"}, {"LANG": "", "LC_ALL": "", "LC_CTYPE": ""},
                    {"LC_ALL": "POSIX"}):
            with self.subTest(env=env):
                self.setUp()
                t = self.at_scope_question(env=env)
                act(t, [("type", "界面你好"), ("keys", "BSpace BSpace"), ("type", "世界")])
                self.assertRowsShown(SCOPE_PROMPT + "界面世界")
                self.answer_rest_and_commit()
                self.assertEqual(self.committed_scope(), "界面世界")

    def test_plain_lines_where_the_editor_does_not_belong(self):
        # A dumb terminal, and a locale whose bytes are not UTF-8: the
        # terminal's own line is used, as on any other input. An arrow key
        # there sends an escape sequence, which is never taken as part of
        # the answer: the question is asked again, with a line that says why.
        for env in ({"TERM": "dumb"}, {"LC_ALL": "zh_CN.GB18030"}, {"LANG": "en_US.ISO-8859-1"}):
            with self.subTest(env=env):
                self.setUp()
                t = self.at_scope_question(env=env)
                t.keys("Up")
                t.keys("Enter")
                t.wait_text("回答未采用, 请重新输入")
                t.type("abc")
                t.keys("Left")
                t.type("X")
                t.keys("Enter")
                t.wait_for(lambda s: s.count("回答未采用, 请重新输入") == 2, "the second refusal")
                self.assertEqual(t.screen().count(SCOPE_PROMPT.rstrip()), 3, t.screen())
                t.type("abc")
                self.answer_rest_and_commit()
                self.assertEqual(self.committed_scope(), "abc")
                # No hint of keys the terminal's own line does not have.
                self.assertNotIn(TEXTS["kLineBreakHint"], t.screen())


class WrappingTest(TerminalCase):
    """A 40-column terminal: the scope prompt takes 30 columns, so answers
    wrap after ten more."""

    def test_editing_across_the_wrap(self):
        t = self.at_scope_question(width=40)
        t.type("a" * 15)
        self.assertRowsShown(SCOPE_PROMPT + "a" * 15)
        t.keys("Home")
        t.type("中")
        self.assertRowsShown(SCOPE_PROMPT + "中" + "a" * 15)
        self.assertCursorAt(SCOPE_PROMPT + "中")
        t.keys(*["DC"] * 12)
        self.assertRowsShown(SCOPE_PROMPT + "中aaa")
        t.keys("End")
        t.type("界面" * 6)
        self.assertRowsShown(SCOPE_PROMPT + "中aaa" + "界面" * 6)
        self.assertCursorAt(SCOPE_PROMPT + "中aaa" + "界面" * 6)
        t.keys(*["Left"] * 7)
        t.type("|")
        text = "中aaa" + "界面" * 2 + "界" + "|" + "面" + "界面" * 3
        self.assertRowsShown(SCOPE_PROMPT + text)
        self.assertCursorAt(SCOPE_PROMPT + text[:text.index("|") + 1])
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), text)

    def test_wide_character_that_does_not_fit_at_the_end_of_a_row(self):
        t = self.at_scope_question(width=40)
        t.type("a" * 9 + "中")  # 30 + 9 columns: 中 cannot take the last one
        self.assertRowsShown(SCOPE_PROMPT + "a" * 9 + "中")
        t.keys("Left")
        t.type("b")  # now the row is full and 中 starts the next
        self.assertRowsShown(SCOPE_PROMPT + "a" * 9 + "b中")
        t.keys("BSpace", "BSpace")
        self.assertRowsShown(SCOPE_PROMPT + "a" * 8 + "中")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "a" * 8 + "中")

    def test_a_row_exactly_full(self):
        t = self.at_scope_question(width=40)
        t.type("界面" * 5)  # 30 + 20 columns: the second row is exactly full
        self.assertRowsShown(SCOPE_PROMPT + "界面" * 5)
        t.type("x")
        self.assertRowsShown(SCOPE_PROMPT + "界面" * 5 + "x")
        self.assertCursorAt(SCOPE_PROMPT + "界面" * 5 + "x")
        t.keys("BSpace", "Home", "End")
        t.type("y")
        self.assertRowsShown(SCOPE_PROMPT + "界面" * 5 + "y")
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "界面" * 5 + "y")

    def test_the_long_prompt_wraps_too(self):
        # The breaking-change prompt alone is wider than the terminal.
        t = self.at_scope_question(width=40)
        t.type("s")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("t")
        t.keys("Enter", "Enter")
        t.wait_text(BREAKING_PROMPT)
        t.type("不兼容的变动")
        t.keys("Left", "Left")
        t.type("大")
        self.assertRowsShown(BREAKING_PROMPT + "不兼容的大变动")
        self.assertCursorAt(BREAKING_PROMPT + "不兼容的大")
        t.keys("Enter", "Enter")
        self.assertEqual(self.wait_status(), 0)
        self.assertModesRestored()
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        self.assertEqual(message, "feat(s): t\n\nBREAKING CHANGE: 不兼容的大变动\n")

    def test_resize(self):
        t = self.at_scope_question(width=40)
        t.type("测试" * 10)
        self.assertRowsShown(SCOPE_PROMPT + "测试" * 10)
        t.resize(30)
        t.type("!")
        self.assertRowsShown(SCOPE_PROMPT + "测试" * 10 + "!", width=30)
        t.keys(*["Left"] * 4)
        t.type("?")
        text = "测试" * 8 + "测?试测试!"
        self.assertRowsShown(SCOPE_PROMPT + text, width=30)
        self.assertCursorAt(SCOPE_PROMPT + text[:text.index("?") + 1], width=30)
        t.resize(50)
        t.type("#")
        text = text.replace("?", "?#")
        self.assertRowsShown(SCOPE_PROMPT + text, width=50)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), text)

    # The answered type question stays right above the scope prompt when a
    # resize rewraps the answer: also when the end of the answer comes to
    # fill its last row at the new width (the terminal keeps the cursor at
    # the end of that row), or filled it before (the cursor was on the row
    # after).
    def test_a_resize_to_a_width_the_answer_fills(self):
        self.check_resize("a" * 90, [100, 60])

    def test_a_resize_to_a_width_the_answer_fills_with_wide_characters(self):
        self.check_resize("中文abc，" * 20, [80, 70])

    def test_resizes_after_the_answer_filled_its_row(self):
        self.check_resize("a" * 90, [60, 100, 60, 37])

    def check_resize(self, text, widths):
        t = self.at_scope_question(width=widths[0])
        t.type(text)
        self.assertRowsShown(SCOPE_PROMPT + text)
        for width in widths[1:]:
            t.resize(width)
            self.assertRowsShown(SCOPE_PROMPT + text, width=width)
            self.assertLineAbove(TYPE_PROMPT + "1", SCOPE_PROMPT)
            t.type("z")
            text += "z"
            self.assertRowsShown(SCOPE_PROMPT + text, width=width)
            self.assertLineAbove(TYPE_PROMPT + "1", SCOPE_PROMPT)
            self.assertCursorAt(SCOPE_PROMPT + text, width=width)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), text)

    # Halving the width of an answer of two rows leaves the cursor in the
    # same column whether the terminal rewrapped the line or not, and in
    # tmux on the same row as well: no stale copy of the answer's first row
    # may stay above it, nor pile up with each resize.
    def assertShownOnce(self, text, width):
        """|text| after the scope prompt laid out |width| wide, right below
        the answered type question, and the scope prompt on no other row."""
        self.assertRowsShown(SCOPE_PROMPT + text, width=width)
        self.assertLineAbove(TYPE_PROMPT + "1", SCOPE_PROMPT)
        rows = self.tmux.rows()
        starts = [r for r in rows if r.startswith(SCOPE_PROMPT[:8])]
        self.assertEqual(len(starts), 1, "\n".join(rows))
        self.assertCursorAt(SCOPE_PROMPT + text, width=width)

    def test_halving_the_width_again_and_again(self):
        t = self.at_scope_question(width=80)
        text = "a" * 60  # with the prompt, 90 columns: column 10 of row 1 at 80 and 2 at 40
        t.type(text)
        self.assertShownOnce(text, 80)
        for width in (40, 80, 40, 80, 40):
            t.resize(width)
            self.assertShownOnce(text, width)
            t.type("z")
            text += "z"
            self.assertShownOnce(text, width)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), text)

    def test_split_window_beside(self):
        t = self.at_scope_question(width=81)
        text = "a" * 61  # 91 columns: column 10 of row 1 at 81 and 2 at 40
        t.type(text)
        self.assertShownOnce(text, 81)
        tty = t.run("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
        for _ in range(2):
            # A pane beside this one, which stays the one typed into: this one
            # 40 columns wide; then the other gone, and this one whole again.
            t.run("split-window", "-h", "-d", "-t", "t", "sleep 600")
            self.wait_for_width(tty, 40)
            self.assertShownOnce(text, 40)
            t.type("z")
            text += "z"
            self.assertShownOnce(text, 40)
            t.run("kill-pane", "-t", "t:0.1")
            self.wait_for_width(tty, 81)
            self.assertShownOnce(text, 81)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), text)

    def wait_for_width(self, tty, width):
        deadline = time.monotonic() + 30
        while self.tmux.tty_size(tty)[0] != width:
            self.assertLess(time.monotonic(), deadline, "the pane did not become %d wide" % width)
            time.sleep(0.01)

    def test_an_answer_taller_than_the_window_shows_the_rows_around_the_cursor(self):
        t = self.at_body_question()
        text = ("提交信息 parser，" * 1000)[:10000]
        t.paste(text, scratch=self.mkdir("paste"))
        rows = [row.rstrip() for row in layout(BODY_PROMPT + text, t.width)]
        self.assertGreater(len(rows), t.height)
        # At the end: the last rows, the cursor after the last character.
        t.wait_for(lambda s: s.split("\n")[-1] == rows[-1], "the answer's last row")
        self.assertEqual(t.rows(), rows[-t.height:])
        self.assertEqual(t.cursor(), (self.width_of(rows[-1]), t.height - 1))
        # At the start: the first rows, the prompt on top.
        t.keys("Home")
        t.wait_for(lambda s: s.split("\n")[0] == rows[0], "the answer's first row")
        self.assertEqual(t.rows(), rows[:t.height])
        self.assertEqual(t.cursor(), (self.width_of(BODY_PROMPT), 0))
        t.type("x")
        t.keys(*["Right"] * 100)
        # 100 characters on: two rows and a half down.
        text = "x" + text
        rows = [row.rstrip() for row in layout(BODY_PROMPT + text, t.width)]
        before = BODY_PROMPT + text[:101]
        cursor_rows = layout(before, t.width)
        t.wait_for(lambda s: s.split("\n")[0] == rows[0], "the answer's first row, edited")
        self.assertEqual(t.rows(), rows[:t.height])
        self.assertEqual(t.cursor(), (self.width_of(cursor_rows[-1]), len(cursor_rows) - 1))
        t.keys("Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(), 0)
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        self.assertEqual(message, "feat(s): t\n\n" + text + "\n")

    @staticmethod
    def width_of(text):
        return sum(1 if ord(c) < 0x1100 else 2 for c in text)

    def assertLineAbove(self, line, prompt):
        rows = self.tmux.rows()
        at = max(i for i, r in enumerate(rows) if r.startswith(prompt[:8]))
        self.assertGreater(at, 0, "\n".join(rows))
        self.assertEqual(rows[at - 1].rstrip(), line, "\n".join(rows))


class AmbiguousWidthTest(TerminalCase):
    """Quotation marks, ellipses and dashes are of ambiguous width: two
    columns in GNU screen with cjkwidth on, one in tmux. The editor asks
    the terminal which at the first of them and places the cursor by it."""

    TEXT = "他说“好的……”——然后离开"

    def wait_cursor(self, term, col, row=None):
        """Waits for the cursor to come to |col| (on |row|); returns its row."""
        deadline = time.monotonic() + 15
        while True:
            at = term.cursor()
            if at[0] == col and row in (None, at[1]):
                return at[1]
            if time.monotonic() > deadline:
                self.assertEqual(at, (col, row))
            time.sleep(0.05)

    def test_drawn_wide_in_gnu_screen_with_cjkwidth_on(self):
        self.stage()
        self.log = self.mkdir("termlog")
        term = GnuScreen(self, wrapper(BIN, self.log), self.env, self.repo)
        prompt_width = 30  # the type and the scope prompts both
        type_row = self.wait_cursor(term, prompt_width)
        term.type("1\r")
        row = self.wait_cursor(term, prompt_width, type_row + 1)
        term.type(self.TEXT)
        # 他说好的然后离开 16, each of “……”—— 2.
        self.wait_cursor(term, prompt_width + 16 + 12, row)
        term.type("\033[H\033[C\033[C\033[C")
        self.wait_cursor(term, prompt_width + 6, row)
        term.type("X\033[F|")
        self.wait_cursor(term, prompt_width + 16 + 12 + 2, row)
        term.type("\r" + "s\r" + "\r\r\r")
        self.assertEqual(self.wait_status(), 0)
        self.assertModesRestored()
        self.assertEqual(self.committed_scope_of("s"), "他说“X好的……”——然后离开|")

    def test_drawn_narrow_in_tmux(self):
        t = self.at_scope_question()
        t.type(self.TEXT)
        self.assertRowsShown(SCOPE_PROMPT + self.TEXT)
        row = t.cursor()[1]
        t.keys("Home", "Right", "Right", "Right")
        t.wait_for(lambda s: t.cursor() == (30 + 5, row), "the cursor after “")
        t.type("X")
        t.keys("End")
        t.type("|")
        text = "他说“X好的……”——然后离开|"
        self.assertRowsShown(SCOPE_PROMPT + text)
        # 他说好的然后离开 16, “……”—— 6, X| 2.
        t.wait_for(lambda s: t.cursor() == (30 + 16 + 6 + 2, row), "the cursor at the end")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        t.keys("Enter", "Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(), 0)
        self.assertEqual(self.committed_scope_of("s"), text)

    def committed_scope_of(self, subject):
        header = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1].split("\n", 1)[0]
        self.assertTrue(header.startswith("feat(") and header.endswith("): " + subject), header)
        return header[len("feat("):-len("): " + subject)]


THUMBS_UP = "\U0001F44D\U0001F3FD"  # with a skin tone
CHINA = "\U0001F1E8\U0001F1F3"  # two regional indicators
FAMILY = "\U0001F468\u200d\U0001F469\u200d\U0001F467"  # joined by zero width joiners
PROMPT_COLUMNS = 30  # SCOPE_PROMPT on the screen


HEART = "\u2764\ufe0f"  # with U+FE0F, emoji presentation asked for


class ClusterTest(TerminalCase):
    """Characters made of several code points are edited and laid out whole.

    tmux 3.3a draws the family and the flag two columns wide, as utf8proc
    measures them, but the thumb with its skin tone four (a cell for each
    code point) and the heart with U+FE0F one: the editor asks it, and puts
    the cursor where tmux drew them."""

    def test_the_cursor_goes_where_tmux_drew_the_clusters(self):
        t = self.at_scope_question()
        t.type("a" + THUMBS_UP + "b" + HEART + "c")
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "b" + HEART + "c")
        self.assertCursor(PROMPT_COLUMNS + 1 + 4 + 1 + 1 + 1)
        t.keys("Left", "Left")  # before the heart
        self.assertCursor(PROMPT_COLUMNS + 1 + 4 + 1)
        t.type("X")
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "bX" + HEART + "c")
        self.assertCursor(PROMPT_COLUMNS + 1 + 4 + 2)
        t.keys("Left", "Left")  # after the thumb
        self.assertCursor(PROMPT_COLUMNS + 1 + 4)
        t.type("Y")
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "YbX" + HEART + "c")
        self.assertCursor(PROMPT_COLUMNS + 1 + 4 + 1)
        t.keys("Home", "Right")  # before the thumb
        self.assertCursor(PROMPT_COLUMNS + 1)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "a" + THUMBS_UP + "YbX" + HEART + "c")

    def assertCursor(self, col, rows_below_prompt=0):
        """Waits for the cursor to come to |col|, |rows_below_prompt| rows
        below the scope prompt's row."""
        def there(screen):
            rows = screen.split("\n")
            prompt_row = max((i for i, r in enumerate(rows) if r.startswith(SCOPE_PROMPT)),
                             default=-1)
            return self.tmux.cursor() == (col, prompt_row + rows_below_prompt)
        self.tmux.wait_for(there, "the cursor at column %d" % col)

    def test_backspace_left_and_insert_over_clusters(self):
        t = self.at_scope_question()
        t.type("a" + THUMBS_UP + "b" + CHINA + "c" + FAMILY)
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "b" + CHINA + "c" + FAMILY)
        # The whole family goes, its joiners too.
        t.keys("BSpace")
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "b" + CHINA + "c")
        # Left steps over c and the whole flag: X goes before the flag, not
        # between its halves.
        t.keys("Left", "Left")
        t.type("X")
        self.assertRowsShown(SCOPE_PROMPT + "a" + THUMBS_UP + "bX" + CHINA + "c")
        # Right steps over the thumb and its tone; Backspace takes both.
        t.keys("Home", "Right", "Right", "BSpace")
        self.assertRowsShown(SCOPE_PROMPT + "abX" + CHINA + "c")
        self.assertCursor(PROMPT_COLUMNS + 1)
        t.keys("End", "Left")
        self.assertCursor(PROMPT_COLUMNS + 5)  # after a, b, X and the flag's two columns
        t.type(FAMILY)
        self.assertRowsShown(SCOPE_PROMPT + "abX" + CHINA + FAMILY + "c")
        self.assertCursor(PROMPT_COLUMNS + 7)
        # Delete takes the flag whole.
        t.keys("Left", "Left", "DC")
        self.assertRowsShown(SCOPE_PROMPT + "abX" + FAMILY + "c")
        self.assertCursor(PROMPT_COLUMNS + 3)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "abX" + FAMILY + "c")

    def test_a_flag_at_the_end_of_a_row_is_not_split(self):
        # 30 + 9 columns: the flag cannot take the last one. tmux would put
        # its first half there; the editor ends the row with a blank first.
        t = self.at_scope_question(width=40)
        t.type("a" * 9 + CHINA + "x")
        self.tmux.wait_for(lambda s: [SCOPE_PROMPT + "a" * 9, CHINA + "x"] ==
                           [r.rstrip() for r in s.split("\n")[-2:]], "the flag on the next row")
        self.assertCursor(3, 1)
        t.keys("Left", "Left")
        self.assertCursor(0, 1)
        # One column more on the first row, and the flag fits there.
        t.keys("Home", "DC")
        self.tmux.wait_for(lambda s: [SCOPE_PROMPT + "a" * 8 + CHINA, "x"] ==
                           [r.rstrip() for r in s.split("\n")[-2:]], "the flag on the first row")
        self.assertCursor(PROMPT_COLUMNS)
        t.keys("End")
        self.assertCursor(1, 1)
        self.answer_rest_and_commit()
        self.assertEqual(self.committed_scope(), "a" * 8 + CHINA + "x")


class InputTest(TerminalCase):
    def test_six_pasted_lines_answer_the_header_then_are_the_body(self):
        # Unbracketed: a line answers each of the header's questions; from
        # the body on, the lines left are one answer, shown to be edited.
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.paste("2\nscope\nsubject\nbody text\n\n#9\n")
        t.wait_text("#9")
        time.sleep(0.3)
        self.assertNotIn(BREAKING_PROMPT, t.screen())
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        self.assertEqual(message, "fix(scope): subject\n\nbody text\n\n#9\n")

    def test_answers_typed_before_the_first_prompt(self):
        t = self.start()
        t.type("3\rtyped\rahead\r\r\r\r")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        self.assertEqual(self.git("log", "-1", "--format=%s"), "docs(typed): ahead\n")

    def test_a_long_paste_arrives_whole(self):
        body = ("长文本 mixed with ASCII, 第%d段。" * 3000) % tuple(range(3000))
        body = body[:64000]
        t = self.at_body_question()
        t.paste(body, self.root)
        t.keys("Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(timeout=60), 0)
        self.assertModesRestored()
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        self.assertEqual(len(body), 64000)
        self.assertEqual(message, "feat(s): t\n\n" + body.strip() + "\n")

    def test_ctrl_d_at_a_required_question_ends_the_run(self):
        t = self.at_scope_question()
        t.keys("C-d")
        self.assertEqual(self.wait_status(), 1)
        self.assertModesRestored()
        t.wait_text(INPUT_ENDED.strip())
        self.assertEqual(os.listdir(self.tmp), [])

    def test_ctrl_d_at_an_optional_question_ends_the_input_for_good(self):
        t = self.at_body_question()
        t.keys("C-d")
        # The later optional questions do not wait for more.
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        t.wait_text(CLOSES_PROMPT)
        self.assertEqual(self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1],
                         "feat(s): t\n")

    def test_tab_is_part_of_an_answer_without_completion(self):
        t = self.at_scope_question()
        t.type("s")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("a")
        t.keys("Tab")
        t.type("b")
        t.keys("Enter", "Enter", "Enter", "Enter")
        self.assertEqual(self.wait_status(), 0)
        self.assertEqual(self.git("log", "-1", "--format=%s"), "feat(s): a\tb\n")


class InterruptTest(TerminalCase):
    """Ctrl-C, Ctrl-\\ and signals sent to tijiao alone, at a question."""

    def tijiao_pid(self):
        shell = int(self.tmux.run("display-message", "-p", "-t", "t", "#{pane_pid}"))
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            pids = [int(p) for p in f.read().split()]
        self.assertEqual(len(pids), 1)
        return pids[0]

    def assertNothingCommitted(self):
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(subprocess.run(["git", "rev-list", "--all"], cwd=self.repo, env=self.env,
                                        capture_output=True).stdout, b"")

    def test_keys_that_signal(self):
        for key, sig in (("C-c", signal.SIGINT), ("C-\\", signal.SIGQUIT)):
            with self.subTest(key=key):
                self.setUp()
                t = self.at_scope_question(trap_signals=True)
                t.type("abc")
                t.keys(key)
                self.assertEqual(self.wait_status(), 128 + sig)
                self.assertModesRestored()
                self.assertNothingCommitted()
                # The terminal signalled the whole group once; tijiao did not
                # signal its caller again.
                self.assertEqual(self.logged_text("caller_signals"), sig.name[3:] + "\n")

    def test_signals_sent_to_tijiao_alone(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.setUp()
                t = self.at_scope_question(trap_signals=True)
                t.type("abc")
                os.kill(self.tijiao_pid(), sig)
                self.assertEqual(self.wait_status(), 128 + sig)
                self.assertModesRestored()
                self.assertNothingCommitted()
                # The caller in the same process group got nothing at all.
                self.assertIsNone(self.logged_text("caller_signals"))
                self.assertEqual(self.logged_text("survived"), "caller-survived\n")

    def test_ctrl_z_suspends_and_fg_resumes_with_the_line_drawn_again(self):
        self.stage()
        self.log = self.mkdir("termlog")
        self.tmux = t = Tmux(self, "bash --norc --noprofile -i", self.env, self.repo)
        t.wait_text("bash")
        t.type("PS1='> '\r")
        t.wait_for(lambda s: s.rstrip().endswith(">"), "the shell's prompt")
        t.type("stty -g > %s/before; %s\r" % (self.log, BIN))
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.type("界面")
        # Typed keys that the editor has not read yet would be thrown away
        # with the terminal's input when Ctrl-Z stops it.
        t.wait_for(lambda s: s.split("\n")[-1].startswith(SCOPE_PROMPT + "界面"), "the echo")
        t.keys("C-z")
        t.wait_text("Stopped")
        t.type("stty -g > %s/during\r" % self.log)
        t.wait_for(lambda s: self.written("during"), "stty")
        self.assertEqual(self.logged_text("before"), self.logged_text("during"))
        t.type("fg\r")
        t.wait_for(lambda s: s.split("\n")[-1].startswith(SCOPE_PROMPT + "界面"),
                   "the line drawn again")
        t.type("修复")
        t.keys("Enter")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        t.keys("Enter", "Enter", "Enter", "Enter")
        t.wait_text("feat(界面修复): s")
        t.type("stty -g > %s/after\r" % self.log)
        t.wait_for(lambda s: self.written("after"), "stty")
        self.assertEqual(self.logged_text("before"), self.logged_text("after"))



class LineBreakKeysTest(TerminalCase):
    """The keys that make a line break in the answers that may hold them,
    whatever the terminal does with Alt-Enter."""

    # Sent between two words at the body: Ctrl-J, Shift-Enter as the kitty
    # keyboard protocol and xterm's modifyOtherKeys report it, and Alt-Enter
    # from a terminal whose Alt sets the eighth bit (U+008D).
    KEYS = [("ctrl-j", b"\n"), ("kitty shift-enter", b"\x1b[13;2u"),
            ("modifyOtherKeys shift-enter", b"\x1b[27;2;13~"), ("8-bit alt-enter", b"\xc2\x8d")]

    def test_each_key_inserts_a_line_break_in_the_body(self):
        for name, key in self.KEYS:
            with self.subTest(name):
                self.setUp()
                t = self.at_body_question()
                t.type("one")
                t.bytes(key)
                t.type("two")
                self.assertRowsShown(BODY_PROMPT + "one")
                self.assertRowsShown("two")
                self.assertNotIn(BREAKING_PROMPT, t.screen())
                t.keys("Enter")
                t.wait_text(BREAKING_PROMPT)
                t.keys("Enter")
                t.wait_text(CLOSES_PROMPT)
                t.keys("Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertModesRestored()
                self.assertEqual(self.head_message(), "feat(s): t\n\none\ntwo\n")

    def test_ctrl_j_still_ends_the_header_answers(self):
        t = self.at_scope_question()
        t.type("ui")
        t.keys("C-j")
        t.wait_text(SUBJECT_PROMPT)
        t.type("s")
        t.keys("C-j")
        t.wait_text(BODY_PROMPT)
        for _ in range(3):
            t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(ui): s\n")

    def test_the_body_prompt_names_the_key_until_the_first_key(self):
        t = self.at_body_question()
        hint = TEXTS["kLineBreakHint"]
        # tmux does not speak the kitty keyboard protocol: Ctrl-J is named.
        self.assertRowsShown(BODY_PROMPT + hint)
        self.assertNotIn(TEXTS["kShiftEnterHint"], t.screen())
        self.assertEqual(t.cursor()[0], sum(2 if ord(c) >= 0x1100 else 1 for c in BODY_PROMPT))
        dim = t.run("capture-pane", "-p", "-e", "-t", "t")
        self.assertIn("\x1b[2m" + hint, dim)
        t.type("x")
        self.assertRowsShown(BODY_PROMPT + "x")
        self.assertNotIn(hint, t.screen())
        t.keys("BSpace")
        time.sleep(0.3)
        self.assertNotIn(hint, t.screen())
        for _ in range(3):
            t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n")
        # Only the body question has it.
        self.assertEqual(t.screen().count(hint), 0)


if __name__ == "__main__":
    unittest.main()
