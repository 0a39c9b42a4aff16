"""tijiao.exe under Wine against the Linux program, run side by side on the
same cases: the about screen, the commit-msg check's verdicts, reports and
statuses, its reads of git (through a stand-in git built for each system),
and the roles the Windows program does not have yet.

Run by scripts/windows-test, which makes the Wine prefix and names the
programs: WINE, TIJIAO_WINDOWS_BUILD (the cross build's folder) and
TIJIAO_LINUX_PROGRAM (the Linux build's tijiao, from the same source)."""

import concurrent.futures
import os
import shutil
import subprocess
import tempfile
import unittest

WINE = os.environ["WINE"]
WINDOWS_BUILD = os.environ["TIJIAO_WINDOWS_BUILD"]
LINUX_PROGRAM = os.environ["TIJIAO_LINUX_PROGRAM"]

REFUSED = "tijiao: commit message not in the layout type(scope): subject\n"
COMMENT_BLOCK = ("# Please enter the commit message for your changes. Lines starting\n"
                 "# with '#' will be ignored, and an empty message aborts the commit.\n")
CUT = "# ------------------------ >8 ------------------------\n"

# The check's cases: the message file's bytes, the environment beyond
# GIT_EDITOR unset, git's configuration as `git config -z` prints it (None:
# no setting, git exits 1), HEAD's commit object (None: no HEAD), and the
# status the Linux program gives (so that a case that stopped meaning what
# it says is seen).
CHECK_CASES = [
    ("conforming", b"feat(parser): handle empty input\n", {"GIT_EDITOR": ":"}, None, None, 0),
    ("type in capitals", b"Feat(parser): handle empty input\n", {"GIT_EDITOR": ":"}, None, None,
     1),
    ("full-width brackets", "feat（parser）：handle it\n".encode(), {"GIT_EDITOR": ":"}, None,
     None, 1),
    ("no space after the colon", b"fix(parser):handle it\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("no such type", b"feature(parser): handle it\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("empty scope", b"feat(): handle it\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("a bang", b"feat(parser)!: drop x\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("second line", b"fix(parser): handle it\nand more\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("a hash header, no editor", b"#123 fixed\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("an editor's comment block", b"feat(parser): handle it\n" + COMMENT_BLOCK.encode(), {},
     None, None, 0),
    ("the cut line of -v", b"fix(p): second\n\n# mine\nbody\n" + COMMENT_BLOCK.encode() +
     CUT.encode() + b"diff --git a/x b/x\n", {}, None, None, 0),
    ("CRLF and a BOM", b"\xef\xbb\xbfdocs(readme): explain\r\n\r\nbody\r\n", {"GIT_EDITOR": ":"},
     None, None, 0),
    ("CRLF rejected", b"docs: explain\r\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("GBK bytes", b"\xd0\xde\xb8\xb4\xa3\xba x\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("a Ctrl-Z inside", b"bad\x1a header\n", {"GIT_EDITOR": ":"}, None, None, 1),
    ("empty", b"", {"GIT_EDITOR": ":"}, None, None, 0),
    ("a merge", b"Merge branch 'topic'\n", {"GIT_EDITOR": ":"}, None, None, 0),
    # git's configuration, read by the stand-in git on each system.
    ("commit.cleanup=whitespace keeps the block", b"feat(parser): handle it\n" +
     COMMENT_BLOCK.encode(), {}, b"commit.cleanup\nwhitespace\x00", None, 1),
    ("core.commentChar=;", b"feat(parser): second\n#1\n; comment\n", {},
     b"core.commentchar\n;\x00", None, 1),
    ("commit.cleanup=strip, no editor", b"fix(parser): handle it\n#123\n", {"GIT_EDITOR": ":"},
     b"commit.cleanup\nstrip\x00", None, 0),
    # Under git (GIT_INDEX_FILE set), HEAD's unchanged message is a warning.
    ("amended without editing", b"made before the hook\n",
     {"GIT_EDITOR": ":", "GIT_INDEX_FILE": "index"}, None,
     b"tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n\nmade before the hook\n", 0),
    ("amended with a new message", b"still not right\n",
     {"GIT_EDITOR": ":", "GIT_INDEX_FILE": "index"}, None,
     b"tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904\n\nmade before the hook\n", 1),
]


def windows_path(path):
    """A Unix path as Wine's Z: drive names it."""
    return "Z:" + path.replace("/", "\\")


class SideBySide(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tijiao-win-")
        self.addCleanup(shutil.rmtree, self.root)
        self.linux = os.path.join(self.root, "linux")
        self.windows = os.path.join(self.root, "windows")
        os.mkdir(self.linux)
        os.mkdir(self.windows)
        # The stand-in gits, each in a folder of its own that PATH names.
        self.git_dir = os.path.join(self.root, "git")
        os.mkdir(self.git_dir)
        standin = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin_git.c")
        subprocess.run(["cc", "-O", "-o", os.path.join(self.linux, "git"), standin], check=True)
        shutil.copy(os.path.join(WINDOWS_BUILD, "standin_git.exe"),
                    os.path.join(self.windows, "git.exe"))

    def role(self, name):
        """The program under |name| on each system: a link on Linux, a copy on
        Windows (the role is the program's name)."""
        os.symlink(LINUX_PROGRAM, os.path.join(self.linux, name))
        shutil.copy(os.path.join(WINDOWS_BUILD, "tijiao.exe"),
                    os.path.join(self.windows, name + ".exe"))

    def start(self, system, name, args, cwd, env=None, git_dir=None):
        """The program as |name| on |system| ("linux" or "windows"), with the
        stand-in git (answering from |git_dir|) first on PATH: on Linux PATH
        names only its folder; Wine gives the Windows program a PATH of its
        own folders with WINEPATH's before them."""
        base = {"LC_ALL": "C.UTF-8", "HOME": self.root,
                "STANDIN_GIT_DIR": git_dir or self.git_dir,
                "WINEPREFIX": os.environ["WINEPREFIX"], "WINEDEBUG": "-all"}
        base.update(env or {})
        if system == "linux":
            command, base["PATH"] = [os.path.join(self.linux, name), *args], self.linux
        else:
            command = [WINE, os.path.join(self.windows, name + ".exe"), *args]
            base["PATH"], base["WINEPATH"] = "/usr/bin:/bin", windows_path(self.windows)
        return subprocess.run(command, cwd=cwd, env=base, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)

    def calls(self, git_dir=None):
        """The stand-in git's runs: the arguments of each, one a line."""
        path = os.path.join(git_dir or self.git_dir, "calls")
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return f.read().split(b"--\n")[:-1]

    def check_in_own_folder(self, n, run):
        """One run of the check, in a folder of its own (its message file and
        its git's answers), so that the runs go side by side: Wine's start of
        a program is most of their time."""
        (_, text, env, config, head, _), given, system = run
        work = os.path.join(self.root, "%d-%s-%s" % (n, system, given[:1] == "/"))
        git_dir = os.path.join(work, "git")
        os.makedirs(git_dir)
        for name, content in (("COMMIT_EDITMSG", text), ("git/config", config),
                              ("git/head", head)):
            if content is not None:
                with open(os.path.join(work, name), "wb") as f:
                    f.write(content)
        if given.startswith("/"):
            given = os.path.join(work, "COMMIT_EDITMSG")
        result = self.start(system, "commit-msg", [given], work, env, git_dir)
        return result, self.calls(git_dir), os.path.join(work, "COMMIT_EDITMSG")

    def test_the_about_screen_is_the_same_bytes(self):
        self.role("tijiao")
        linux = self.start("linux", "tijiao", ["-author"], self.root)
        windows = self.start("windows", "tijiao", ["-author"], self.root)
        self.assertEqual(linux.returncode, 0, linux.stderr)
        self.assertTrue(linux.stdout.startswith(b"welcome to our website "), linux.stdout)
        self.assertEqual((windows.returncode, windows.stdout, windows.stderr),
                         (0, linux.stdout, b""))

    def test_the_check_gives_the_same_verdict_report_and_status(self):
        self.role("commit-msg")
        # Each case with the file named as git names it (relative to the
        # work tree) and, where a report names it, by its absolute path.
        runs = [(case, given, system) for case in CHECK_CASES
                for given in (("COMMIT_EDITMSG", "/") if case[-1] else ("COMMIT_EDITMSG",))
                for system in ("linux", "windows")]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(self.check_in_own_folder, range(len(runs)), runs))
        for at in range(0, len(runs), 2):
            (name, _, _, _, _, status), given, _ = runs[at]
            (linux, linux_calls, linux_file), (windows, windows_calls, windows_file) = \
                results[at], results[at + 1]
            with self.subTest(name, given=given):
                self.assertEqual(linux.returncode, status, linux.stderr.decode())
                if status:
                    self.assertTrue(linux.stderr.startswith(REFUSED.encode()), linux.stderr)
                self.assertEqual(windows.returncode, linux.returncode, windows.stderr.decode())
                self.assertEqual(windows.stdout, linux.stdout)
                # The report names the file by its absolute path, each
                # system's own; quoted for sh on Windows, for its "\".
                said = windows.stderr.replace(
                    ("'%s'" % windows_path(windows_file)).encode(), b"FILE")
                said = said.replace(windows_path(windows_file).encode(), b"FILE")
                self.assertEqual(said.decode(),
                                 linux.stderr.replace(linux_file.encode(), b"FILE").decode())
                # The same reads of git, with the same arguments.
                self.assertEqual(windows_calls, linux_calls)

    def test_the_check_says_when_it_cannot_be_made(self):
        self.role("commit-msg")
        self.role("tijiao-commit-msg")
        os.mkdir(os.path.join(self.root, "a folder"))
        for name, args in (("commit-msg", []), ("commit-msg", ["a", "b"]),
                           ("tijiao-commit-msg", ["missing"]), ("commit-msg", ["a folder"])):
            with self.subTest(name=name, args=args):
                linux = self.start("linux", name, args, self.root, {"GIT_EDITOR": ":"})
                windows = self.start("windows", name, args, self.root, {"GIT_EDITOR": ":"})
                self.assertEqual(linux.returncode, 2, linux.stderr)
                # Windows opens no folder as a file: the step that fails is
                # the opening, not the read.
                expected = linux.stderr.replace(b": read a folder:", b": open a folder:")
                self.assertEqual((windows.returncode, windows.stdout, windows.stderr),
                                 (2, b"", expected))

    def test_without_git_the_check_judges_by_gits_defaults(self):
        # No git to be found: git's settings and HEAD are unknown, on both.
        self.role("commit-msg")
        os.remove(os.path.join(self.linux, "git"))
        os.remove(os.path.join(self.windows, "git.exe"))
        with open(os.path.join(self.root, "MSG"), "wb") as f:
            f.write(b"fix(parser): handle it\n#123\n")
        env = {"GIT_EDITOR": ":", "GIT_INDEX_FILE": "index"}
        linux = self.start("linux", "commit-msg", ["MSG"], self.root, env)
        windows = self.start("windows", "commit-msg", ["MSG"], self.root, env)
        self.assertEqual(linux.returncode, 1, linux.stderr)
        self.assertIn(b"  #123\n  ^ ", linux.stderr)
        said = windows.stderr.replace(windows_path(self.root).encode(), self.root.encode())
        said = said.replace(b"'%s\\MSG'" % self.root.encode(), b"%s/MSG" % self.root.encode())
        said = said.replace(b"%s\\MSG" % self.root.encode(), b"%s/MSG" % self.root.encode())
        self.assertEqual((windows.returncode, said), (1, linux.stderr))

    def test_a_role_not_built_yet_says_so_and_fails(self):
        message = os.path.join(self.root, "COMMIT_EDITMSG")
        with open(message, "wb") as f:
            f.write(b"\n# Please enter the commit message\n")
        for name, args in (("tijiao", []), ("tijiao", ["--amend"]),
                           ("prepare-commit-msg", ["COMMIT_EDITMSG", "message"]),
                           ("tijiao-pre-receive", ["origin/main..HEAD"])):
            with self.subTest(name=name, args=args):
                if not os.path.exists(os.path.join(self.windows, name + ".exe")):
                    self.role(name)
                windows = self.start("windows", name, args, self.root)
                said = windows.stderr.decode()
                self.assertNotEqual(windows.returncode, 0, said)
                self.assertEqual(windows.stdout, b"")
                self.assertIn("这个 Windows 版还没有", said)
                self.assertIn("not in this Windows build yet", said)
                with open(message, "rb") as f:
                    self.assertEqual(f.read(), b"\n# Please enter the commit message\n")
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    unittest.main()
