"""Huge and hostile input: one answer of 256 MiB, and a flood of rejected
type answers. Everything must reach git whole, in bounded memory."""

import hashlib
import os
import subprocess
import unittest

from harness import (BIN, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, MENU, SCOPE_PROMPT,
                     SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest)
from marks import measures

MIB = 1 << 20
# A sanitized build keeps freed memory in quarantine, so its peak says
# nothing about the program's own.
SANITIZED = os.environ.get("TIJIAO_SANITIZED") == "1"


class HugeInputTest(ScratchTest):
    def run_measured(self, stdin_path):
        """Runs tijiao with stdin from a file; returns (status, stdout, peak RSS in bytes)."""
        with open(stdin_path, "rb") as stdin:
            proc = subprocess.Popen([BIN], stdin=stdin, stdout=subprocess.PIPE,
                                    env=self.env, cwd=self.repo)
            out = proc.stdout.read()
            proc.stdout.close()
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        return proc.returncode, out, usage.ru_maxrss * 1024

    @measures("memory")
    def test_answer_of_256_mib_reaches_git_whole(self):
        log = self.fake_git(digest=1, output="ok")
        size = 256 * MIB
        block = bytes(range(33, 127)) * (MIB // 94 + 1)  # printable, no white space
        answer_digest = hashlib.sha256()
        input_path = os.path.join(self.root, "input")
        with open(input_path, "wb") as f:
            f.write(b"1\nscope\nsubject\n")
            left = size
            while left:
                piece = block[:min(left, MIB)]
                f.write(piece)
                answer_digest.update(piece)
                left -= len(piece)
            f.write(b"\n\n\n")
        message_digest = hashlib.sha256(b"feat(scope): subject\n\n")
        # Recompute over the same bytes rather than hold 256 MiB here.
        with open(input_path, "rb") as f:
            f.seek(len(b"1\nscope\nsubject\n"))
            left = size
            while left:
                chunk = f.read(min(left, 8 * MIB))
                message_digest.update(chunk)
                left -= len(chunk)
        message_digest.update(b"\n\n")

        status, out, peak = self.run_measured(input_path)
        os.remove(input_path)
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith(b"ok\n"))
        expected_size = len(b"feat(scope): subject\n\n") + size + 2
        self.assertEqual(self.logged(log, "digest"),
                         b"%d %s" % (expected_size, message_digest.hexdigest().encode()))
        self.assertTmpEmpty()
        print("\npeak memory for a %d MiB answer: %.1f MiB (%.2f x the answer)"
              % (size // MIB, peak / MIB, peak / size))
        if not SANITIZED:
            self.assertLessEqual(peak, 2 * size + 16 * MIB)

    def test_many_rejected_types_before_a_good_one(self):
        log = self.fake_git(output="ok")
        rejected = 100000
        input_path = os.path.join(self.root, "input")
        with open(input_path, "wb") as f:
            f.write(b"0\n" * rejected + b"1\ns\nt\n\n\n\n")
        status, out, _ = self.run_measured(input_path)
        self.assertEqual(status, 0)
        round_ = (MENU + TYPE_PROMPT + "\n").encode()
        rest = (SCOPE_PROMPT + "\n" + SUBJECT_PROMPT + "\n" + BODY_PROMPT + "\n" +
                BREAKING_PROMPT + "\n" + CLOSES_PROMPT + "\n" + "ok\n").encode()
        self.assertEqual(len(out), len(round_) * (rejected + 1) + len(rest))
        self.assertEqual(out, round_ * (rejected + 1) + rest)
        self.assertEqual(self.logged(log, "message"), b"feat(s): t\n\n")


if __name__ == "__main__":
    unittest.main()
