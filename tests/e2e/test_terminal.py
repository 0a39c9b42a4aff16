"""The dialogue as a person meets it: each prompt is on the screen before
the program waits for the answer, on a terminal and on a pipe."""

import fcntl
import os
import pty
import select
import struct
import termios
import subprocess
import time
import unittest

from harness import (BIN, INPUT_ENDED, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, SCOPE_PROMPT,
                     SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest)


class Screen:
    """Reads what a program writes to a descriptor, waiting for text."""

    def __init__(self, fd):
        self.fd = fd
        self.seen = b""

    def wait_for(self, text, timeout=30):
        wanted = text.encode()
        deadline = time.monotonic() + timeout
        while wanted not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("never saw %r; screen so far: %r" % (text, self.seen))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:  # the terminal's other side has closed
                    chunk = b""
                if not chunk:
                    raise AssertionError("output ended before %r: %r" % (text, self.seen))
                self.seen += chunk
        # Consume up to the text so the next wait looks only at what follows.
        self.seen = self.seen[self.seen.index(wanted) + len(wanted):]


def start_on_terminal(test, argv, env, cwd, size=None):
    """Starts argv on a new pseudo-terminal of its own (|size| columns and
    rows, if given). Returns the process, the terminal's master side and a
    Screen on it."""
    master, slave = pty.openpty()
    if size:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[1], size[0], 0, 0))
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                            start_new_session=True)
    os.close(slave)
    test.addCleanup(os.close, master)
    test.addCleanup(proc.kill)
    return proc, master, Screen(master)


class TerminalTest(ScratchTest):
    def test_prompts_appear_before_each_answer_on_a_terminal(self):
        self.stage()
        proc, master, screen = start_on_terminal(self, [BIN], self.env, self.repo)
        # Nothing is typed until the prompt is on the screen: had the program
        # kept it in a buffer while reading, the wait would time out.
        for prompt, answer in ((TYPE_PROMPT, "fix"), (SCOPE_PROMPT, "tty"),
                               (SUBJECT_PROMPT, "typed by hand"), (BODY_PROMPT, ""),
                               (BREAKING_PROMPT, ""), (CLOSES_PROMPT, "#3")):
            screen.wait_for(prompt)
            os.write(master, answer.encode() + b"\r")
        screen.wait_for("fix(tty): typed by hand")
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(self.head_message(),
                         "fix(tty): typed by hand\n\nCloses fix #3\n")

    def test_menu_comes_back_after_a_wrong_type_on_a_terminal(self):
        proc, master, screen = start_on_terminal(self, [BIN], self.env, self.repo)
        screen.wait_for(TYPE_PROMPT)
        os.write(master, b"FEAT\r")
        screen.wait_for("[1] feat:\t新的功能")
        screen.wait_for(TYPE_PROMPT)
        os.write(master, b"\x04")  # Ctrl-D: the input ends
        screen.wait_for(INPUT_ENDED.strip())
        self.assertEqual(proc.wait(timeout=30), 1)

    def test_prompt_arrives_on_a_pipe_before_any_input(self):
        self.fake_git(output="done")
        proc = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=self.env, cwd=self.repo)
        screen = Screen(proc.stdout.fileno())
        for prompt, answer in ((TYPE_PROMPT, "1"), (SCOPE_PROMPT, "pipe"),
                               (SUBJECT_PROMPT, "step by step"), (BODY_PROMPT, ""),
                               (BREAKING_PROMPT, ""), (CLOSES_PROMPT, "")):
            screen.wait_for(prompt)
            proc.stdin.write(answer.encode() + b"\n")
            proc.stdin.flush()
        proc.stdin.close()
        screen.wait_for("done\n")
        proc.stdout.close()
        self.assertEqual(proc.wait(timeout=30), 0)


    def test_a_key_in_a_long_answer_writes_a_screenful_at_most(self):
        # 10,000 characters at 80x24 are many screens: each key redraws at
        # most the rows around the cursor, not the whole answer.
        self.fake_git(output="done")
        env = dict(self.env, TERM="xterm")  # a terminal the line editor draws on
        proc, master, screen = start_on_terminal(self, [BIN], env, self.repo, size=(80, 24))
        for prompt, answer in ((TYPE_PROMPT, "1"), (SCOPE_PROMPT, "s"), (SUBJECT_PROMPT, "t")):
            screen.wait_for(prompt)
            os.write(master, answer.encode() + b"\r")
        screen.wait_for(BODY_PROMPT)
        text = ("提交信息 parser，" * 1000)[:10000]
        data = text.encode()
        for at in range(0, len(data), 1024):
            os.write(master, data[at:at + 1024])
        # The paste is shown, as the rows around the cursor at its end.
        self.assertIn("提交信息 parser，".encode(), drain(master))
        # Home, typing at the start, the word keys, End, typing at the end,
        # Ctrl-L, Backspace, Left: each costs a screenful at most.
        keys = [b"\x01", b"x", b"\x1b[C", b"\x1bf", b"\x05", b"y", b"\x0c", b"\x7f", b"\x1b[D",
                b"\x01", b"\x0b", b"\x19"]
        for key in keys:
            os.write(master, key)
            written = drain(master)
            self.assertGreater(len(written), 0, key)
            self.assertLessEqual(len(written), 8192, key)
        os.write(master, b"\r\r\r")
        screen.wait_for("done")
        self.assertEqual(proc.wait(timeout=30), 0)


def drain(fd, quiet=0.3):
    """What |fd| gives until it is quiet for |quiet| seconds."""
    got = b""
    while select.select([fd], [], [], quiet)[0]:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        got += chunk
    return got


if __name__ == "__main__":
    unittest.main()
