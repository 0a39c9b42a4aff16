"""What `cmake --install` puts where a user looks for it: the program, the
git subcommand, the man pages, the shell completions and the licence texts."""

import glob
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
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The line that doc/install.md gives zsh users of a ~/.local install.
FPATH_LINE = "fpath=(~/.local/share/zsh/site-functions $fpath)"
# How doc/install.md removes each ~/.local install, placeholders and all.
SOURCE_REMOVAL = (
    "xargs -d '\\n' rm -f -- < build/install_manifest.txt",
    "rmdir ~/.local/lib/tijiao/hooks ~/.local/lib/tijiao ~/.local/share/doc/tijiao",
)
TARBALL_REMOVAL = (
    "tar -tzf tijiao-<version>-linux-<arch>.tar.gz | grep -v '/$' | cut -d/ -f2- | "
    "(cd ~/.local && xargs -d '\\n' rm -f --)",
    "rmdir ~/.local/lib/tijiao/hooks ~/.local/lib/tijiao ~/.local/share/doc/tijiao",
)


def language_sections(path):
    """The Chinese and the English section of one of the bilingual guides."""
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        text = f.read()
    chinese, english = text.split("\n## English\n")
    return {"中文": chinese.split("\n## 中文\n", 1)[1], "English": english}


def code_lines(section):
    """The lines of a section's fenced code blocks, with the Chinese
    placeholders of a file name as the English ones."""
    lines = []
    for block in re.findall(r"^```\w*\n(.*?)^```$", section, re.M | re.S):
        lines += block.replace("<版本>", "<version>").replace("<架构>", "<arch>").splitlines()
    return lines


def left_under(top):
    """Every file and link under |top| (directories aside)."""
    found = set()
    for folder, dirs, files in os.walk(top):
        found.update(os.path.join(folder, name) for name in files)
        found.update(os.path.join(folder, name) for name in dirs
                     if os.path.islink(os.path.join(folder, name)))
    return found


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


class LocalInstallTest(ScratchTest):
    """The two installs into ~/.local that the README shows, done as it
    shows them (cmake --install with --prefix ~/.local; the release tarball
    unpacked and copied there), and what doc/install.md says of them: the
    line zsh needs, and how each is removed."""

    def setUp(self):
        super().setUp()
        # A home with a space in its name: what is removed goes by lines.
        self.home = self.env["HOME"] = self.mkdir("the home")
        self.local = os.path.join(self.home, ".local")
        self.env["PATH"] = os.path.join(self.local, "bin") + ":" + self.env["PATH"]

    def install_from_source(self, *options):
        result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.local,
                                 *options], capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def install_tarball(self):
        """Packs the release tarball of this build, then unpacks and copies it
        as the README does; returns the tarball's path."""
        out = self.mkdir("cpack")
        result = subprocess.run(["cpack", "-G", "TGZ", "-B", out], cwd=BUILD_DIR,
                                capture_output=True)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        tarballs = glob.glob(os.path.join(out, "tijiao-*-linux-*.tar.gz"))
        self.assertEqual(len(tarballs), 1, tarballs)
        unpacked = self.mkdir("unpacked")
        name = os.path.basename(tarballs[0])[:-len(".tar.gz")]
        script = 'tar -xzf "$1" && cp -R "%s"/. ~/.local/' % name
        subprocess.run(["bash", "-e", "-c", script, "bash", tarballs[0]], cwd=unpacked,
                       env=self.env, check=True)
        return tarballs[0]

    def test_zsh_completes_with_the_documented_fpath_line(self):
        require(self, shutil.which("zsh"), "zsh")
        # The same line in both languages, in the guide's code and in the
        # README's words.
        for language, section in language_sections("doc/install.md").items():
            self.assertIn(FPATH_LINE, code_lines(section), language)
        for language, section in language_sections("README.md").items():
            self.assertIn("`%s`" % FPATH_LINE, section, language)
        compinit = "autoload -Uz compinit && compinit\n"
        for name, install in (("source", self.install_from_source),
                              ("tarball", self.install_tarball)):
            with self.subTest(name):
                shutil.rmtree(self.local, ignore_errors=True)
                install()
                # Without the line this zsh finds no completion of tijiao's:
                # the line is what makes the difference.
                self.assertEqual(self.zsh_completer("tijiao", compinit), "")
                zsh_completion.check_completion_with_zshrc(FPATH_LINE + "\n" + compinit,
                                                           self.env["PATH"], self.home)

    def zsh_completer(self, command, zshrc):
        """The function that an interactive zsh reading |zshrc| as the user's
        start-up file would complete |command| with ("" for none)."""
        with open(os.path.join(self.home, ".zshrc"), "w", encoding="utf-8") as f:
            f.write(zshrc)
        result = subprocess.run(["zsh", "-i", "-c", 'print -r -- "${_comps[%s]}"' % command],
                                env=dict(self.env, ZDOTDIR=self.home, TERM="dumb"),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode().strip()

    def test_the_documented_removal_leaves_nothing_behind(self):
        for language, section in language_sections("doc/install.md").items():
            for line in SOURCE_REMOVAL + TARBALL_REMOVAL:
                self.assertIn(line, code_lines(section), language)

        # From source. The manifest read is the one of a component install:
        # install_manifest.txt is every install's from this build directory,
        # and the other tests install from it side by side. Both are written
        # from the same list.
        self.install_from_source("--component", "Unspecified")
        with open(os.path.join(BUILD_DIR, "install_manifest_Unspecified.txt"),
                  encoding="utf-8") as f:
            manifest = f.read().split("\n")
        installed = left_under(self.local)
        links = {path for path in installed if os.path.islink(path)}
        # git-tijiao and its completion, and for each of the three hooks its
        # command, its link in the hooks folder and its two pages.
        self.assertEqual(len(links), 14, sorted(links))
        self.assertEqual(set(manifest), installed)
        # As the guide has it: build/install_manifest.txt, from the source tree.
        source_tree = self.mkdir("source-tree")
        os.makedirs(os.path.join(source_tree, "build"))
        with open(os.path.join(source_tree, "build/install_manifest.txt"), "w",
                  encoding="utf-8") as f:
            f.write("\n".join(manifest))
        self.remove(SOURCE_REMOVAL, {}, source_tree)

        tarball = self.install_tarball()
        self.assertEqual(left_under(self.local), installed)
        version, arch = re.fullmatch(r"tijiao-(.+)-linux-(.+)\.tar\.gz",
                                     os.path.basename(tarball)).groups()
        self.remove(TARBALL_REMOVAL, {"<version>": version, "<arch>": arch},
                    os.path.dirname(tarball))

    def remove(self, lines, placeholders, cwd):
        """Runs the guide's |lines| in |cwd| and checks that no file or link of
        tijiao's is left, nor its own folders."""
        script = "\n".join(lines)
        for placeholder, value in placeholders.items():
            script = script.replace(placeholder, value)
        result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], cwd=cwd,
                                env=self.env, capture_output=True)
        self.assertEqual(result.returncode, 0, script + "\n" + result.stderr.decode())
        self.assertEqual(left_under(self.local), set())
        for folder in ("lib/tijiao", "share/doc/tijiao"):
            self.assertFalse(os.path.exists(os.path.join(self.local, folder)), folder)


if __name__ == "__main__":
    unittest.main()
