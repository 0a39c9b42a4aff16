"""Faults from outside: a file-size limit, odd TMPDIR values, standard
descriptors that are closed, full or not readable. tijiao must not crash or
hang, must end with a sensible status and must leave nothing behind."""

import os
import re
import resource
import signal
import subprocess
import shutil
import unittest

from harness import (ANSWERS, ANSWERS_MESSAGE, BIN, DIALOGUE, INPUT_ENDED, MENU,
                     TYPE_PROMPT, ScratchTest)
from skips import documented, require


class FaultTest(ScratchTest):
    def run_with(self, preexec=None, **kwargs):
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.run([BIN], env=self.env, cwd=self.repo, timeout=60,
                              preexec_fn=preexec, **kwargs)

    def test_message_that_cannot_be_written(self):
        log = self.fake_git()
        for xfsz in (signal.SIG_IGN, signal.SIG_DFL):
            with self.subTest(sigxfsz=xfsz.name):
                def limit_file_size():
                    signal.signal(signal.SIGXFSZ, xfsz)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))
                result = self.run_with(limit_file_size, input=ANSWERS.encode())
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stdout.decode(),
                                 "^" + re.escape(DIALOGUE + "write " + self.tmp) +
                                 r"/git_commit_[0-9]+: File too large\n$")
                self.assertIsNone(self.logged(log, "argv"))
                self.assertTmpEmpty()

    def test_tmpdir_that_is_not_a_directory(self):
        log = self.fake_git()
        plain = os.path.join(self.root, "plain")
        open(plain, "w").close()
        result = self.run_tijiao(env={"TMPDIR": plain})
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout.decode(), "^" + re.escape(DIALOGUE + "open " + plain) +
                         r"/git_commit_[0-9]+: Not a directory\n$")
        self.assertIsNone(self.logged(log, "argv"))

    def test_tmpdir_that_is_not_writable(self):
        if os.geteuid() == 0:
            self.skipTest(documented("root writes into any directory"))
        log = self.fake_git()
        locked = self.mkdir("locked")
        os.chmod(locked, 0o500)
        result = self.run_tijiao(env={"TMPDIR": locked})
        self.assertEqual(result.returncode, 1)
        self.assertIn("Permission denied", result.stdout.decode())
        self.assertIsNone(self.logged(log, "argv"))

    def test_standard_input_that_gives_nothing(self):
        log = self.fake_git()
        a_dir = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, a_dir)
        cases = [
            ("closed", dict(stdin=subprocess.DEVNULL, preexec=lambda: os.close(0))),
            ("directory", dict(stdin=a_dir)),
            ("/dev/null", dict(stdin=subprocess.DEVNULL)),
        ]
        for name, kwargs in cases:
            with self.subTest(name):
                result = self.run_with(**kwargs)
                self.assertEqual(result.stdout.decode(), MENU + TYPE_PROMPT + "\n" + INPUT_ENDED)
                self.assertEqual(result.returncode, 1)
                self.assertIsNone(self.logged(log, "argv"))
                self.assertTmpEmpty()

    def test_standard_output_that_takes_nothing(self):
        full = os.open("/dev/full", os.O_WRONLY)
        self.addCleanup(os.close, full)
        cases = [
            ("closed", dict(stdout=subprocess.DEVNULL, preexec=lambda: os.close(1))),
            ("/dev/full", dict(stdout=full)),
            ("all three closed",
             dict(stdout=subprocess.DEVNULL, stdin=subprocess.PIPE,
                  preexec=lambda: [os.close(fd) for fd in (0, 1, 2)])),
        ]
        for name, kwargs in cases:
            with self.subTest(name):
                log = self.fake_git(output="committed")
                if "stdin" not in kwargs:
                    kwargs["input"] = ANSWERS.encode()
                result = self.run_with(**kwargs)
                if name == "all three closed":
                    # With no input at all, the dialogue ends without a commit.
                    self.assertEqual(result.returncode, 1)
                    self.assertIsNone(self.logged(log, "argv"))
                else:
                    self.assertEqual(self.logged(log, "message"), ANSWERS_MESSAGE)
                    # git's output went to git's own pipe, not the closed stdout.
                    self.assertEqual(eval(self.logged(log, "fds"))[1][1][:5], "pipe:")
                if name == "/dev/full":
                    # The commit is made, and then the lost output is told
                    # where it can be seen, as git itself does.
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr,
                                     b"tijiao: write standard output: No space left on device\n")
                else:
                    if name != "all three closed":
                        self.assertEqual(result.returncode, 0)
                    self.assertEqual(result.stderr or b"", b"")
                self.assertTmpEmpty()

    def test_message_file_that_cannot_be_removed(self):
        # git has committed, but the file's name now holds something tijiao
        # cannot remove: that is said, and the run does not count as clean.
        log = self.fake_git(output="committed", swap_file_for_dir=1)
        result = self.run_tijiao()
        path = self.logged(log, "path").decode()
        self.assertEqual(result.stdout.decode(),
                         DIALOGUE + "committed\nremove %s: Is a directory\n" % path)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(os.path.isdir(path))
        os.rmdir(path)

    def append_only_tmpdir(self):
        """Makes TMPDIR a directory where files can be made but not removed,
        not even by root; skips the test where the file system cannot."""
        require(self, shutil.which("chattr"), "chattr", "e2fsprogs")
        if subprocess.run(["chattr", "+a", self.tmp], capture_output=True).returncode != 0:
            self.skipTest(documented("this file system has no append-only attribute"))
        self.addCleanup(self.clear_append_only)

    def clear_append_only(self):
        subprocess.run(["chattr", "-a", self.tmp], check=True)
        for name in os.listdir(self.tmp):
            os.remove(os.path.join(self.tmp, name))

    def test_two_failures_are_both_shown(self):
        self.append_only_tmpdir()
        not_found = 'exec: "git": executable file not found in $PATH'
        removal = r"remove %s/git_commit_[0-9]+: Operation not permitted\n$" % re.escape(self.tmp)
        # git ran and failed: its status stays the exit status.
        log = self.fake_git(output="error: hook refused", status=3)
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 3)
        self.assertRegex(result.stdout.decode(),
                         "^" + re.escape(DIALOGUE + "error: hook refused\n") + removal)
        self.assertIsNotNone(self.logged(log, "message"))
        # git ran and succeeded: the file left behind makes the run unclean.
        self.fake_git(output="committed", status=0)
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout.decode(),
                         "^" + re.escape(DIALOGUE + "committed\n") + removal)
        # git could not be run at all: both failures, status 1.
        self.env["PATH"] = self.mkdir("nogit")
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout.decode(),
                         "^" + re.escape(DIALOGUE + not_found + "\n") + removal)

    def test_reader_gone_before_the_first_prompt(self):
        log = self.fake_git()
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.run_with(stdout=write_end, input=ANSWERS.encode(),
                                   preexec=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, -signal.SIGPIPE)
        self.assertIsNone(self.logged(log, "argv"))
        self.assertTmpEmpty()

    def test_reader_gone_while_git_runs(self):
        # The file is gone before git's output is printed, so a broken pipe
        # at that point cannot leave it behind.
        proc = None
        log = self.fake_git(output="x" * 100000)
        proc = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=self.env, cwd=self.repo,
                                preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_DFL))
        proc.stdin.write(ANSWERS.encode())
        proc.stdin.close()
        proc.stdout.read(len(DIALOGUE.encode()))
        proc.stdout.close()
        self.assertIn(proc.wait(timeout=60), (0, -signal.SIGPIPE))
        self.assertEqual(self.logged(log, "message"), ANSWERS_MESSAGE)
        self.assertTmpEmpty()


if __name__ == "__main__":
    unittest.main()
