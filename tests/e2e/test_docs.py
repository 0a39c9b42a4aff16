"""The commands that the README and the guides in doc/ show, run exactly as
printed. A fenced sh block right after a line `<!-- doc-test -->` (or
`<!-- doc-test: SETUP -->`, SETUP being a shell command run first, unseen by
the reader) is run with bash -e in a scratch repository that has one commit
and a staged change, with an installed tijiao first on PATH and the six
answers of a dialogue on standard input. It must end with status 0."""

import glob
import os
import re
import subprocess
import unittest

from harness import ANSWERS, BIN, ScratchTest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_DIR = os.environ.get("TIJIAO_BUILD_DIR", os.path.dirname(BIN))
MARK = re.compile(r"^<!-- doc-test(?:: (?P<setup>.*?))? -->\n```sh\n(?P<body>.*?)^```$",
                  re.M | re.S)


def marked_blocks():
    """(file, line, setup, body) of every marked block, README first."""
    paths = [os.path.join(ROOT, "README.md")] + sorted(glob.glob(os.path.join(ROOT, "doc", "*.md")))
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for match in MARK.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            yield os.path.relpath(path, ROOT), line, match.group("setup"), match.group("body")


class DocumentedCommandsTest(ScratchTest):
    def setUp(self):
        super().setUp()
        root = self.mkdir("installed")
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"],
                                env=dict(os.environ, DESTDIR=root), capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.env["PATH"] = os.path.join(root, "usr", "bin") + ":" + self.env["PATH"]

    def test_every_marked_block_runs_as_printed(self):
        blocks = list(marked_blocks())
        # The README's own commands are among them: a lost mark shows here.
        self.assertTrue(any(path == "README.md" for path, _, _, _ in blocks), blocks)
        for path, line, setup, body in blocks:
            with self.subTest(block="%s:%d" % (path, line)):
                self.setUp_repository()
                script = (setup + "\n" if setup else "") + body
                result = subprocess.run(["bash", "-e", "-c", script], cwd=self.repo, env=self.env,
                                        input=ANSWERS.encode(), capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 0, "%s:%d\n%s\nstdout:\n%s\nstderr:\n%s" % (
                    path, line, body, result.stdout.decode(), result.stderr.decode()))

    def setUp_repository(self):
        """A fresh repository: one commit, one staged change."""
        subprocess.run(["rm", "-rf", self.repo], check=True)
        os.makedirs(self.repo)
        self.git("init", "-q", "-b", "main")
        self.git("config", "user.name", "Test User")
        self.git("config", "user.email", "test@example.com")
        self.stage("hello.txt", "hello\n")
        self.git("commit", "-q", "-m", "chore(docs): first")
        self.stage("hello.txt", "hello again\n")


if __name__ == "__main__":
    unittest.main()
