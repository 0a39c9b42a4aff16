"""The dialogue as a person meets it: each prompt is on the screen before
the program waits for the answer, on a terminal and on a pipe."""

import os
import pty
import select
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


def start_on_terminal(test, argv, env, cwd):
    """Starts argv on a new pseudo-terminal of its own. Returns the process,
    the terminal's master side and a Screen on it."""
    master, slave = pty.openpty()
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


if __name__ == "__main__":
    unittest.main()
