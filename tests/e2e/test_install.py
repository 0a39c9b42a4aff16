"""What `cmake --install` puts where a user looks for it: the program, the
git subcommand, the man pages, the shell completions and the licence texts."""

import os
import re
import shutil
import subprocess
import unittest

from harness import ANSWERS, BIN, SCOPE_PROMPT, TYPE_PROMPT, ScratchTest
from tmux_screen import Tmux, wrapper
import zsh_completion
from skips import require

BUILD_DIR = os.environ.get("TIJIAO_BUILD_DIR", os.path.dirname(BIN))
ABOUT_FIRST_LINE = "welcome to our website https://tijiao.example\n"


class InstallTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.dest = self.mkdir("dest")
        self.prefix = "/opt/tijiao-test"
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix],
                                env=dict(os.environ, DESTDIR=self.dest), capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.root_prefix = self.dest + self.prefix
        self.env["PATH"] = os.path.join(self.root_prefix, "bin") + ":" + self.env["PATH"]

    def installed(self, relative):
        return os.path.join(self.root_prefix, relative)

    def test_files_land_under_the_prefix(self):
        self.assertTrue(os.access(self.installed("bin/tijiao"), os.X_OK))
        self.assertEqual(os.readlink(self.installed("bin/git-tijiao")), "tijiao")
        for path in ("share/man/man1/tijiao.1", "share/man/man1/git-tijiao.1",
                     "share/man/zh_CN/man1/tijiao.1", "share/man/zh_CN/man1/git-tijiao.1",
                     "share/bash-completion/completions/tijiao",
                     "share/zsh/site-functions/_tijiao", "share/zsh/site-functions/_git-tijiao"):
            self.assertTrue(os.path.isfile(self.installed(path)), path)
        self.assertEqual(os.readlink(self.installed("share/bash-completion/completions/git-tijiao")),
                         "tijiao")
        with open(self.installed("share/doc/tijiao/LICENSE"), encoding="utf-8") as f:
            self.assertIn("Copyright (c) 2026 tijiao developers", f.read())

    def test_static_program_comes_with_the_runtime_notices(self):
        # A program with an interpreter (the dynamic loader) loads its
        # libraries at run time, and carries no code of theirs.
        headers = subprocess.run(["readelf", "-l", self.installed("bin/tijiao")],
                                 capture_output=True, check=True).stdout.decode()
        notices = self.installed("share/doc/tijiao/THIRD-PARTY-NOTICES")
        if "INTERP" in headers:
            self.assertFalse(os.path.exists(notices))
            return
        with open(notices, encoding="utf-8") as f:
            text = f.read()
        for licence in ("GNU LESSER GENERAL PUBLIC LICENSE\n                       Version 2.1",
                        "GNU GENERAL PUBLIC LICENSE\n                       Version 3",
                        "GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1",
                        "utf8proc: licence notices", "Copyright: 1991-2007 Unicode, Inc."):
            self.assertIn(licence, text)
        # The copy says what it was built from.
        self.assertRegex(text, r"\ntijiao \S+ was linked statically with glibc \d")
        for archive in ("libc.a", "libstdc++.a", "libgcc.a", "libgcc_eh.a", "libutf8proc.a"):
            self.assertRegex(text, r"\n  /\S*/%s\b" % re.escape(archive))

    def test_git_subcommand_runs_the_installed_program(self):
        result = subprocess.run(["git", "tijiao", "-author"], cwd=self.repo, env=self.env,
                                capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertTrue(result.stdout.decode().startswith(ABOUT_FIRST_LINE))

        self.stage()
        result = subprocess.run(["git", "tijiao"], input=ANSWERS.encode(), cwd=self.repo,
                                env=self.env, capture_output=True)
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        self.assertEqual(self.head_message(), "fix(parser): handle empty input\n\nCloses fix #7\n")

    def test_hooks_are_links_to_the_program(self):
        for name in ("prepare-commit-msg", "commit-msg", "pre-receive"):
            self.assertEqual(os.readlink(self.installed("lib/tijiao/hooks/" + name)),
                             "../../../bin/tijiao")
            self.assertEqual(os.readlink(self.installed("bin/tijiao-" + name)), "tijiao")
            for section in ("man1", "zh_CN/man1"):
                page = "share/man/%s/tijiao-%s.1" % (section, name)
                self.assertEqual(os.readlink(self.installed(page)), "tijiao.1")

    def test_the_hooks_folder_turns_the_dialogue_on_in_git_commit(self):
        # core.hooksPath names the folder wherever the prefix is, for one
        # repository or for all of a user's; git's plain commit at a
        # terminal then asks the questions.
        for scope in ("--local", "--global"):
            with self.subTest(scope):
                self.doCleanups()
                self.setUp()
                self.git("config", scope, "core.hooksPath", self.installed("lib/tijiao/hooks"))
                self.stage()
                log = self.mkdir("termlog")
                t = Tmux(self, wrapper("git", log, ["commit", "--no-edit"]), self.env, self.repo)
                t.wait_text(TYPE_PROMPT)
                for answer in ("2", "hooks", "from the installed folder", "", "", ""):
                    t.type(answer)
                    t.keys("Enter")
                    if answer == "2":
                        t.wait_text(SCOPE_PROMPT)
                t.wait_for(lambda s: os.path.exists(os.path.join(log, "survived")), "git to end")
                with open(os.path.join(log, "status")) as f:
                    self.assertEqual(f.read(), "0\n", t.screen())
                self.assertEqual(self.head_message(), "fix(hooks): from the installed folder\n")

    def test_man_finds_the_page_of_the_readers_language(self):
        require(self, shutil.which("man"), "man", "man-db")
        cases = [("C.UTF-8", "NAME", "tijiao - write a git commit message"),
                 ("zh_CN.UTF-8", "名称", "tijiao - 按固定格式编写 git 提交信息并提交")]
        locales = subprocess.run(["locale", "-a"], capture_output=True).stdout.decode().lower()
        for lang, heading, name_line in cases:
            with self.subTest(lang=lang):
                require(self, lang.lower().replace("-", "") in locales.split(),
                        "the locale %s" % lang, lang)
                env = dict(self.env, LANG=lang, MANPAGER="cat", MANWIDTH="80",
                           MANPATH=self.installed("share/man"))
                # "git tijiao --help" opens git-tijiao.1, which points at the page.
                for command in (["man", "--warnings", "tijiao"],
                                ["man", "--warnings", "git-tijiao"], ["git", "tijiao", "--help"]):
                    result = subprocess.run(command, env=env, cwd=self.repo, capture_output=True)
                    self.assertEqual(result.returncode, 0, result.stderr.decode())
                    self.assertEqual(result.stderr.decode(), "")
                    page = result.stdout.decode()
                    self.assertIn("\n" + heading + "\n", page, command)
                    self.assertIn(name_line, page, command)

    def test_bash_completion_offers_the_options(self):
        script = self.installed("share/bash-completion/completions/tijiao")
        cases = [
            ("tijiao ''", "-amend -S -author -h"),
            ("tijiao -a", "-amend -author"),
            ("git-tijiao -S", "-S"),
            ("tijiao -amend -", "-amend -S -author -h"),
            ("tijiao x -", ""),  # nothing is read after a non-option
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                code = ('source %s; COMP_WORDS=(%s); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
                        '_tijiao; echo "${COMPREPLY[*]}"' % (script, line))
                result = subprocess.run(["bash", "-c", code], capture_output=True, env=self.env)
                self.assertEqual(result.stderr.decode(), "")
                self.assertEqual(result.stdout.decode().split(), expected.split())
        code = ("source %s; complete -p tijiao git-tijiao; declare -F _git_tijiao" % script)
        result = subprocess.run(["bash", "-c", code], capture_output=True, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def test_zsh_completion_completes_the_options(self):
        require(self, shutil.which("zsh"), "zsh")
        # Installed under /usr/local, as a source install is by default:
        # zsh must find both completions in the folders it looks in itself.
        root = self.mkdir("usr-local-root")
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr/local"],
                                env=dict(os.environ, DESTDIR=root), capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        zsh_completion.check_completion(
            root, os.path.join(root, "usr/local/bin") + ":" + self.env["PATH"],
            self.mkdir("zsh-home"))

if __name__ == "__main__":
    unittest.main()
