"""How tijiao runs git, seen through a stand-in git on PATH: the message
file, the argument lists, the descriptors, the output, and every failure."""

import os
import re
import signal
import subprocess
import time
import unittest

from harness import (ANSWERS, ANSWERS_MESSAGE, BIN, DIALOGUE, INPUT_ENDED, MENU,
                     SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest)
from marks import measures


class StandInGitTest(ScratchTest):
    def test_argument_lists(self):
        cases = [
            ([], ["commit", "-F"]),
            (["-amend"], ["commit", "--amend", "-F"]),
            (["-S"], ["commit", "-S", "-F"]),
            (["--S", "-amend=true"], ["commit", "--amend", "-S", "-F"]),
            (["-amend", "-amend=false"], ["commit", "-F"]),
            (["x", "-amend"], ["commit", "-F"]),
            (["-amend", "--", "-S"], ["commit", "--amend", "-F"]),
        ]
        log = self.fake_git()
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.run_tijiao(*args)
                self.assertEqual(result.returncode, 0)
                argv = eval(self.logged(log, "argv"))
                path = self.logged(log, "path").decode()
                self.assertEqual(argv, expected + [path])
                self.assertEqual(self.logged(log, "argv0"), b"git")

    def test_message_file_name_mode_content_and_removal(self):
        log = self.fake_git(output="[main abc] done")
        for tmpdir in (self.tmp, self.tmp + "/"):
            with self.subTest(tmpdir=tmpdir):
                result = self.run_tijiao(env={"TMPDIR": tmpdir})
                self.assertEqual(result.returncode, 0)
                path = self.logged(log, "path").decode()
                self.assertRegex(path, "^" + re.escape(self.tmp) + r"/git_commit_(0|[1-9][0-9]*)$")
                self.assertLess(int(path.rsplit("_", 1)[1]), 2 ** 32)
                self.assertEqual(self.logged(log, "mode"), b"0o600")
                self.assertEqual(self.logged(log, "message"), ANSWERS_MESSAGE)
                self.assertTmpEmpty()

    def test_default_tmpdir_is_tmp(self):
        log = self.fake_git()
        for env in ({"TMPDIR": ""}, {}):
            with self.subTest(env=env):
                self.env.pop("TMPDIR", None)
                result = self.run_tijiao(env=env)
                self.assertEqual(result.returncode, 0)
                path = self.logged(log, "path").decode()
                self.assertRegex(path, r"^/tmp/git_commit_[0-9]+$")
                self.assertFalse(os.path.exists(path))

    def test_git_gets_only_the_standard_descriptors(self):
        log = self.fake_git()
        # An inherited descriptor without close-on-exec must not reach git.
        leaked = os.open(os.devnull, os.O_RDONLY)
        os.set_inheritable(leaked, True)
        try:
            result = subprocess.run([BIN], input=ANSWERS.encode(), capture_output=True,
                                    env=self.env, cwd=self.repo, pass_fds=(leaked,))
        finally:
            os.close(leaked)
        self.assertEqual(result.returncode, 0)
        fds = eval(self.logged(log, "fds"))
        self.assertEqual([fd for fd, _ in fds], [0, 1, 2])
        self.assertEqual(fds[0][1], "/dev/null")
        self.assertTrue(fds[1][1].startswith("pipe:"))
        self.assertEqual(fds[1][1], fds[2][1])  # one pipe for both

    def test_output_is_gathered_in_order_and_trimmed(self):
        # Pieces are written apart, so tijiao mostly reads them apart, white
        # space split across two reads included ("x:" pieces are raw bytes).
        cases = [
            ("\n  out1|!err1|out2 \n\t", 0, b"out1err1out2\n"),
            (" \u3000\n", 0, b"\n"),
            ("", 0, b"\n"),
            ("error: something\n", 3, b"error: something\n"),
            ("x:e380|x:80|done|x:e380|x:80", 0, b"done\n"),  # U+3000 in two reads
            ("x:c2|x:a061|b|x:c2|x:a0| \n", 0, b"ab\n"),  # U+00A0 at both ends
            ("one \u2028|two|x:e2|x:80|x:a9", 0, "one \u2028two\n".encode()),
            ("kept|x:e380", 0, b"kept\xe3\x80\n"),  # never became a space
            ("x:e380|!x:41", 0, b"\xe3\x80A\n"),
        ]
        for output, status, shown in cases:
            with self.subTest(output=output):
                self.fake_git(output=output, status=status, pause=0.02)
                result = self.run_tijiao()
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, DIALOGUE.encode() + shown)
                self.assertTmpEmpty()

    def test_output_is_shown_while_git_runs(self):
        # git writes a line, then waits until the test has seen that line on
        # tijiao's output; a tijiao that kept the output until git ended
        # would never show it.
        log = self.fake_git(output="first line\n|@go|second line\n")
        proc = subprocess.Popen([BIN], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=self.env, cwd=self.repo)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        proc.stdin.write(ANSWERS.encode())
        proc.stdin.close()
        seen = b""
        deadline = time.monotonic() + 30
        while not seen.endswith(b"first line"):
            self.assertLess(time.monotonic(), deadline, "the first line never came: %r" % seen)
            chunk = os.read(proc.stdout.fileno(), 65536)
            self.assertNotEqual(chunk, b"", "output ended early: %r" % seen)
            seen += chunk
        open(os.path.join(log, "go"), "w").close()
        seen += proc.stdout.read()
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(seen, (DIALOGUE + "first line\nsecond line\n").encode())
        self.assertTmpEmpty()

    @measures("time")
    def test_a_child_that_git_leaves_behind_does_not_hold_tijiao(self):
        log = self.fake_git(output="done", background=1)
        started = time.monotonic()
        result = self.run_tijiao()
        elapsed = time.monotonic() - started
        background = self.logged(log, "background")
        if background:
            self.addCleanup(self.kill_quietly, int(background))
        self.assertIsNotNone(background)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), DIALOGUE + "done\n")
        self.assertLess(elapsed, 15, "tijiao waited for git's pipe, not for git")
        self.assertTmpEmpty()

    def test_answers_from_a_pipe_set_not_to_block(self):
        # A reader that takes EAGAIN for the end of the input would stop at
        # the first question.
        self.fake_git(output="ok")
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        proc = subprocess.Popen([BIN], stdin=read_end, stdout=subprocess.PIPE, env=self.env,
                                cwd=self.repo)
        os.close(read_end)
        for line in ANSWERS.splitlines(keepends=True):
            time.sleep(0.1)
            os.write(write_end, line.encode())
        os.close(write_end)
        out = proc.stdout.read()
        self.assertEqual(proc.wait(timeout=30), 0, out)
        self.assertEqual(out.decode(), DIALOGUE + "ok\n")

    @staticmethod
    def kill_quietly(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def test_failures_are_printed_and_end_with_status_1(self):
        def not_found():
            self.env["PATH"] = self.mkdir("nogit")

        def unset_path():
            self.env.pop("PATH")

        def relative_dot():
            self.fake_git()
            self.env["PATH"] = ".:" + self.env["PATH"]
            return os.path.join(self.root, "fakebin")

        def relative_empty_entry():
            self.fake_git()
            self.env["PATH"] = self.env["PATH"].replace(":", "::", 1)
            self.env["PATH"] = ":" + self.env["PATH"]
            return os.path.join(self.root, "fakebin")

        def relative_dir():
            self.fake_git()
            self.env["PATH"] = "fakebin:" + self.env["PATH"]
            return self.root

        not_found_text = 'exec: "git": executable file not found in $PATH'
        relative_text = 'exec: "git": cannot run executable found relative to current directory'
        cases = [
            ("not found", not_found, not_found_text),
            ("no PATH", unset_path, not_found_text),
            ("dot", relative_dot, relative_text),
            ("empty entry", relative_empty_entry, relative_text),
            ("relative dir", relative_dir, relative_text),
        ]
        for name, arrange, text in cases:
            with self.subTest(name):
                self.setUp()
                cwd = arrange()
                result = self.run_tijiao(cwd=cwd)
                self.assertEqual(result.stdout.decode(), DIALOGUE + text + "\n")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"")
                self.assertIsNone(self.logged(self.env.get("FAKE_GIT_LOG", self.root), "argv"))
                self.assertTmpEmpty()

    def test_git_that_cannot_be_started(self):
        # Executable, but not a program the system can run.
        bin_dir = self.mkdir("badbin")
        git = os.path.join(bin_dir, "git")
        with open(git, "w") as f:
            f.write("no interpreter line, not a binary\n")
        os.chmod(git, 0o755)
        self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        result = self.run_tijiao()
        self.assertEqual(result.stdout.decode(),
                         DIALOGUE + "fork/exec %s: Exec format error\n" % git)
        self.assertEqual(result.returncode, 1)
        self.assertTmpEmpty()

    def test_missing_tmpdir_is_reported_and_git_not_run(self):
        log = self.fake_git()
        missing = os.path.join(self.root, "missing")
        result = self.run_tijiao(env={"TMPDIR": missing})
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stdout.decode(),
                         "^" + re.escape(DIALOGUE + "open " + missing) +
                         r"/git_commit_[0-9]+: No such file or directory\n$")
        self.assertIsNone(self.logged(log, "argv"))

    def test_git_ended_by_a_signal(self):
        # What git said before it was killed has been shown as it came; the
        # failure follows it on a line of its own.
        log = self.fake_git(output="partial output", signal=int(signal.SIGKILL))
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 1)
        shown = result.stdout.decode()[len(DIALOGUE):]
        self.assertEqual(shown, "partial output\n" + os.path.join(self.root, "fakebin", "git") +
                         ": killed by signal 9 (Killed)\n")
        self.assertIsNotNone(self.logged(log, "message"))
        self.assertTmpEmpty()

        self.fake_git(output="", signal=int(signal.SIGKILL))  # silent: no line of its own
        result = self.run_tijiao()
        self.assertEqual(result.stdout.decode()[len(DIALOGUE):],
                         os.path.join(self.root, "fakebin", "git") +
                         ": killed by signal 9 (Killed)\n")

    def test_input_ending_early(self):
        log = self.fake_git()
        cases = [
            ("", MENU + TYPE_PROMPT + "\n"),
            ("x", MENU + TYPE_PROMPT + "\n" + MENU + TYPE_PROMPT + "\n"),
            ("1\n", MENU + TYPE_PROMPT + "\n" + SCOPE_PROMPT + "\n"),
            ("1\n \n", MENU + TYPE_PROMPT + "\n" + SCOPE_PROMPT + "\n" + SCOPE_PROMPT + "\n"),
            ("1\ns", MENU + TYPE_PROMPT + "\n" + SCOPE_PROMPT + "\n" + SUBJECT_PROMPT + "\n"),
        ]
        for answers, dialogue in cases:
            with self.subTest(answers=answers):
                result = self.run_tijiao(input=answers)
                self.assertEqual(result.stdout.decode(), dialogue + INPUT_ENDED)
                self.assertEqual(result.returncode, 1)
                self.assertIsNone(self.logged(log, "argv"))
                self.assertTmpEmpty()

    def test_optional_answers_at_the_end_of_input_are_absent(self):
        log = self.fake_git()
        # A last line without a line feed is an answer like any other.
        for answers in ("2\nparser\nhandle empty input", "2\nparser\nhandle empty input\n"):
            with self.subTest(answers=answers):
                result = self.run_tijiao(input=answers)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.decode(), DIALOGUE + "\n")
                self.assertEqual(self.logged(log, "message"),
                                 b"fix(parser): handle empty input\n\n")

    def test_git_that_is_a_directory_or_not_executable_is_skipped(self):
        log = self.fake_git()
        dir_git = self.mkdir("dirgit/git")
        plain = self.mkdir("plaingit")
        with open(os.path.join(plain, "git"), "w") as f:
            f.write("#!/bin/sh\nexit 99\n")
        os.chmod(os.path.join(plain, "git"), 0o644)
        # Even root may not execute a file that has no execute bit at all.
        self.env["PATH"] = os.path.dirname(dir_git) + ":" + plain + ":" + self.env["PATH"]
        result = self.run_tijiao()
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        self.assertEqual(self.logged(log, "message"), ANSWERS_MESSAGE)


# The line that stands for the middle of very long output; "N" the count.
CUT_LINE = re.compile(rb"\n\xe2\x80\xa6\xe2\x80\xa6 git \xe7\x9a\x84\xe8\xbe\x93\xe5\x87\xba"
                      rb"\xe8\xbf\x87\xe9\x95\xbf, \xe6\xad\xa4\xe5\xa4\x84\xe7\x95\xa5"
                      rb"\xe5\x8e\xbb ([0-9]+) \xe5\xad\x97\xe8\x8a\x82 \xe2\x80\xa6\xe2\x80\xa6\n")


class LongOutputTest(ScratchTest):
    """Real git, with a hook that talks a lot (big imports and chatty
    hooks do): its output is shown whole up to a size no one reads through,
    and beyond it the head and the tail, the middle counted, in time and
    memory that do not grow with it."""

    HOOK_LINES = 1_000_000  # 50 MB

    def chatty_hook(self, lines):
        hook = os.path.join(self.repo, ".git", "hooks", "pre-commit")
        os.makedirs(os.path.dirname(hook), exist_ok=True)
        with open(hook, "w") as f:
            f.write("#!/bin/sh\nseq -f 'hook line %%07.0f of forty-nine bytes, say so ...' %d\n"
                    "echo 'hook: last line'\n" % lines)
        os.chmod(hook, 0o755)
        return b"".join(b"hook line %07d of forty-nine bytes, say so ...\n" % (i + 1)
                        for i in range(lines)) + b"hook: last line\n"

    def run_measured(self, *args):
        """Runs tijiao with the answers on stdin, its output read through a
        pipe; returns (status, output, seconds, its own peak resident bytes).
        The peak is read from /proc while it runs: the one wait4 gives
        carries over the memory of the process that forked it."""
        started = time.monotonic()
        proc = subprocess.Popen([BIN, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=self.env, cwd=self.repo)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        proc.stdin.write(ANSWERS.encode())
        proc.stdin.close()
        out, peak = [], 0
        while chunk := os.read(proc.stdout.fileno(), 1 << 20):
            out.append(chunk)
            try:
                with open("/proc/%d/status" % proc.pid) as f:
                    peak = max([peak] + [int(line.split()[1]) * 1024 for line in f
                                         if line.startswith("VmHWM:")])
            except (FileNotFoundError, ProcessLookupError):
                pass
        status = proc.wait(timeout=60)
        return status, b"".join(out), time.monotonic() - started, peak

    def test_output_of_usual_size_is_shown_whole(self):
        hook_output = self.chatty_hook(20000)  # 1 MB
        self.stage()
        status, out, _, _ = self.run_measured()
        self.assertEqual(status, 0)
        shown = out[len(DIALOGUE.encode()):]
        self.assertTrue(shown.startswith(hook_output), shown[:200])
        self.assertRegex(shown[len(hook_output):].decode(), r"^\[main \(root-commit\) [0-9a-f]+\] ")
        self.assertIsNone(CUT_LINE.search(shown))

    def test_very_long_output_keeps_head_and_tail_in_bounded_time_and_memory(self):
        hook_output = self.chatty_hook(self.HOOK_LINES)
        self.stage()
        # git alone, its output into a file: what the same work costs.
        with open(os.path.join(self.root, "git-output"), "wb") as f:
            started = time.monotonic()
            subprocess.run(["git", "commit", "-q", "-m", "alone"], cwd=self.repo, env=self.env,
                           stdout=f, stderr=f, check=True)
            git_took = time.monotonic() - started
        self.git("reset", "-q", "--soft", "HEAD~0")
        status, out, took, peak = self.run_measured("-amend")
        self.assertEqual(status, 0)
        shown = out[len(DIALOGUE.encode()):]
        cut = CUT_LINE.search(shown)
        self.assertIsNotNone(cut, shown[:200])
        head, tail = shown[:cut.start() + 1], shown[cut.end():]
        # The first 4 MiB, to the end of a line; the last 256 KiB, from a
        # line's start, git's own summary of the commit at its end.
        self.assertEqual(head, hook_output[:len(head)])
        self.assertGreaterEqual(len(head), 4 << 20)
        self.assertLessEqual(len(head), (4 << 20) + 4096)
        self.assertEqual(head[-1:], b"\n")
        ends = tail.index(b"hook: last line\n") + len(b"hook: last line\n")
        self.assertTrue(hook_output.endswith(tail[:ends]))
        self.assertEqual(hook_output[-ends - 1:-ends], b"\n")
        self.assertRegex(tail[ends:].decode(), r"^\[main [0-9a-f]+\] fix\(parser\)")
        self.assertGreater(ends, 200 << 10)
        self.assertLessEqual(len(tail), 256 << 10)
        # Every byte of git's output is in the head, the tail or the count.
        self.assertEqual(int(cut.group(1)), len(hook_output) - len(head) - ends)
        # Time and memory: near git's own, whatever the size.
        self.assertLess(took, 2 * git_took + 1.5, "git alone took %.2f s" % git_took)
        self.assertGreater(peak, 0)
        # A sanitized build keeps freed memory in quarantine (it peaked at
        # 16.7 MiB there): its peak says nothing of the relay's bound.
        if os.environ.get("TIJIAO_SANITIZED") != "1":
            self.assertLess(peak, 16 << 20)


if __name__ == "__main__":
    unittest.main()
