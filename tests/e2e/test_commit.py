"""Real commits with real git in scratch repositories."""

import os
import subprocess
import unittest

from harness import ANSWERS, BIN, DIALOGUE, OLD_KERNEL, ScratchTest
from skips import documented


def message_of(commit_text):
    """The message part of `git cat-file commit` output."""
    return commit_text.split("\n\n", 1)[1]


class RealGitTest(ScratchTest):
    def test_commit_has_the_layout(self):
        self.stage()
        answers = ("  refactor \nparser  core\n\u3000tidy   up\r\nwhy  it\tmatters\n"
                   "option x is gone\n#7, #8\n")
        result = self.run_tijiao(input=answers)
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        self.assertEqual(result.stderr, b"")
        stdout = result.stdout.decode()
        self.assertTrue(stdout.startswith(DIALOGUE), stdout)
        git_part = stdout[len(DIALOGUE):]
        self.assertRegex(git_part, r"^\[main \(root-commit\) [0-9a-f]+\] "
                                   r"refactor\(parser  core\): tidy   up\n")
        self.assertTrue(git_part.endswith("\n") and not git_part.endswith("\n\n"))
        # git adds a line feed after a last line that lacks one.
        self.assertEqual(self.head_message(),
                         "refactor(parser  core): tidy   up\n\nwhy  it\tmatters\n\n"
                         "BREAKING CHANGE: option x is gone\n\nCloses fix #7, #8\n")

    def test_amend_replaces_the_last_commit(self):
        self.stage()
        self.git("commit", "-q", "-m", "first")
        self.stage("second.txt")
        self.git("commit", "-q", "-m", "second")
        parent = self.git("rev-parse", "HEAD~1").strip()
        self.stage("third.txt")
        result = self.run_tijiao("-amend", input="docs\nreadme\nexplain usage\n\n\n\n")
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        self.assertEqual(self.git("rev-list", "--count", "HEAD"), "2\n")
        self.assertEqual(self.git("rev-parse", "HEAD~1").strip(), parent)
        self.assertEqual(self.head_message(), "docs(readme): explain usage\n")
        self.assertIn("third.txt", self.git("show", "--name-only", "--format=", "HEAD"))

    # Under the filter ssh-keygen cannot make or use a key on this machine:
    # OpenSSL finds getrandom failing (ENOSYS) while uname names a kernel of
    # 4.8 or later, where it trusts nothing else, and ends with "PRNG is not
    # seeded". On a real 3.10 kernel it waits for /dev/random instead.
    @unittest.skipIf(OLD_KERNEL,
                     documented("ssh-keygen's OpenSSL refuses to seed without getrandom here"))
    def test_sign_makes_a_verifiable_signature(self):
        key = os.path.join(self.root, "key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "test", "-f", key],
                       check=True, env=self.env)
        with open(key + ".pub") as f:
            public = f.read().strip()
        allowed = os.path.join(self.root, "allowed_signers")
        with open(allowed, "w") as f:
            f.write("test@example.com namespaces=\"git\" %s\n" % public)
        self.git("config", "gpg.format", "ssh")
        self.git("config", "user.signingkey", key)
        self.git("config", "gpg.ssh.allowedSignersFile", allowed)
        self.stage()
        result = self.run_tijiao("-S")
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        commit = self.git("cat-file", "commit", "HEAD")
        self.assertIn("gpgsig -----BEGIN SSH SIGNATURE-----", commit)
        self.assertEqual(message_of(commit.split("-----END SSH SIGNATURE-----", 1)[1]),
                         "fix(parser): handle empty input\n\nCloses fix #7\n")
        verify = subprocess.run(["git", "verify-commit", "HEAD"], cwd=self.repo, env=self.env,
                                capture_output=True)
        self.assertEqual(verify.returncode, 0, verify.stderr.decode())

    def test_nothing_to_commit_shows_git_and_its_status(self):
        self.stage()
        self.git("commit", "-q", "-m", "first")
        result = self.run_tijiao()
        plain = subprocess.run(["git", "commit", "-m", "x"], cwd=self.repo, env=self.env,
                               capture_output=True)
        self.assertNotEqual(plain.returncode, 0)
        self.assertEqual(result.returncode, plain.returncode)
        # git's own words, trimmed, and one line feed.
        expected = (plain.stdout + plain.stderr).decode().strip() + "\n"
        self.assertEqual(result.stdout.decode(), DIALOGUE + expected)
        self.assertIn("nothing", expected)
        self.assertTmpEmpty()

    def test_output_that_cannot_be_written_is_reported_after_the_commit(self):
        # As `git commit > /dev/full` does: the commit is made, then the
        # lost output is said on standard error and the status is not 0.
        self.stage()
        with open("/dev/full", "wb") as full:
            result = subprocess.run([BIN], input=ANSWERS.encode(), stdout=full,
                                    stderr=subprocess.PIPE, env=self.env, cwd=self.repo,
                                    timeout=60)
        self.assertEqual(self.head_message(), "fix(parser): handle empty input\n\nCloses fix #7\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"tijiao: write standard output: No space left on device\n")
        self.stage("second.txt")
        with open("/dev/full", "wb") as full:
            plain = subprocess.run(["git", "commit", "-m", "x"], stdout=full,
                                   stderr=subprocess.PIPE, env=self.env, cwd=self.repo)
        self.assertNotEqual(plain.returncode, 0)
        self.assertIn(b"write failure", plain.stderr)
        self.assertTmpEmpty()

    def test_outside_a_repository_git_says_so(self):
        outside = self.mkdir("outside")
        result = self.run_tijiao(cwd=outside)
        self.assertEqual(result.returncode, 128)
        self.assertIn("not a git repository", result.stdout.decode().lower())
        self.assertTmpEmpty()

    def test_long_answer_reaches_the_commit_whole(self):
        self.stage()
        body = "长" * 100000 + " end"  # 300 KB on one line, far past the read buffer
        result = self.run_tijiao(input="1\ns\nt\n%s\n\n\n" % body)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.head_message(), "feat(s): t\n\n%s\n" % body)

    def test_relative_tmpdir_works(self):
        self.mkdir("repo/tmp-rel")
        with open(os.path.join(self.repo, ".gitignore"), "w") as f:
            f.write("tmp-rel/\n")
        self.stage()
        result = self.run_tijiao(env={"TMPDIR": "tmp-rel/"})
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        self.assertEqual(os.listdir(os.path.join(self.repo, "tmp-rel")), [])
        self.assertEqual(self.git("log", "-1", "--format=%s"), "fix(parser): handle empty input\n")


if __name__ == "__main__":
    unittest.main()
