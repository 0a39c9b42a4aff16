"""The hooks under what really runs git: a person's shell at a terminal, the
hook managers (husky and lefthook from npm, pre-commit from Debian), Emacs
with Magit, and the programs that give git a pseudo-terminal nobody types
into. Wherever nobody is there, every git command ends by itself, quickly,
with the commit or git's own editor; wherever a person is, the dialogue
comes up on a plain `git commit` and nowhere else."""

import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import termios
import textwrap
import time
import unittest

from harness import BIN, EDITOR_SCRIPT, TYPE_PROMPT, ScratchTest, answer_at_terminal
from marks import measures
from skips import documented
from tmux_screen import Tmux, WrapperLog

FIRST = "chore(init): first\n"
SIDE = "docs(side): from the side branch\n"
ANSWERED = "feat(s): t\n"
BY_HAND = "docs(x): by hand\n"
# Where nobody is there, a run must end within this many seconds.
NO_HANG = 10

# The npm packages, as scripts/setup-deps puts them into its cache; each test
# installs them from there into a scratch project, as `npm install
# --save-dev` does in a user's.
NPM_CACHE = os.path.abspath(os.environ.get("TIJIAO_NPM_CACHE", "../../.cache/npm"))
HUSKY = "husky@9.1.7"
LEFTHOOK = "lefthook@2.2.4"

LEFTHOOK_DEFAULT = textwrap.dedent("""\
    prepare-commit-msg:
      commands:
        tijiao:
          run: tijiao-prepare-commit-msg {1} {2} {3}
    commit-msg:
      commands:
        tijiao:
          run: tijiao-commit-msg {1}
    """)
LEFTHOOK_INTERACTIVE = LEFTHOOK_DEFAULT.replace(
    "{1} {2} {3}\n", "{1} {2} {3}\n      interactive: true\n")
LEFTHOOK_ALL_ARGUMENTS = LEFTHOOK_INTERACTIVE.replace("{1} {2} {3}", "{0}")

PRE_COMMIT_CONFIG = textwrap.dedent("""\
    repos:
      - repo: local
        hooks:
          - id: tijiao
            name: tijiao
            entry: tijiao-prepare-commit-msg
            language: system
            stages: [prepare-commit-msg]
          - id: tijiao-commit-msg
            name: tijiao commit-msg
            entry: tijiao-commit-msg
            language: system
            stages: [commit-msg]
    """)

# pre-commit users reference the hooks by repository and tag, as pre-commit
# fetches them: a clone of this project at a release tag, holding the work
# tree's .pre-commit-hooks.yaml (committed there if it has changed).
PROJECT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RELEASE_TAG = "v1.0.0"
PRE_COMMIT_BY_TAG = textwrap.dedent("""\
    default_install_hook_types: [prepare-commit-msg, commit-msg]
    repos:
      - repo: {url}
        rev: {tag}
        hooks:
          - id: tijiao
          - id: tijiao-commit-msg
    """)


def require(found, what):
    """A missing manager fails the test, saying how to get it."""
    if not found:
        raise AssertionError("%s is missing: scripts/setup-deps installs it (if it failed, "
                             "could the package registry be reached?)" % what)


class RunnerCase(WrapperLog, ScratchTest):
    """A repository with one commit on main, a branch "side" one commit ahead
    and main one commit ahead of their base (so that merging side makes a
    merge commit), something staged, the program on PATH as
    tijiao-prepare-commit-msg and tijiao-commit-msg, and an editor that
    records its runs."""

    def setUp(self):
        super().setUp()
        self.stage("file.txt", "one\n")
        self.git("commit", "-q", "-m", FIRST)
        self.git("checkout", "-q", "-b", "side")
        self.stage("side.txt", "side\n")
        self.git("commit", "-q", "-m", SIDE)
        self.git("checkout", "-q", "main")
        self.stage("main.txt", "main\n")
        self.git("commit", "-q", "-m", "test(main): a commit of its own")
        self.stage("file.txt", "two\n")
        bin_dir = self.mkdir("bin")
        for name in ("tijiao-prepare-commit-msg", "tijiao-commit-msg"):
            os.symlink(BIN, os.path.join(bin_dir, name))
        self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        self.editor_log = self.mkdir("editor")
        self.env["GIT_EDITOR"] = self.script("editor.sh", EDITOR_SCRIPT)
        self.env["EDITOR_LOG"] = self.editor_log
        self.log = self.mkdir("termlog")

    def script(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def write(self, name, text):
        with open(os.path.join(self.repo, name), "w") as f:
            f.write(text)

    def head(self):
        return self.git("rev-parse", "HEAD").strip()

    def editor_runs(self):
        path = os.path.join(self.editor_log, "runs")
        if not os.path.exists(path):
            return 0
        with open(path) as f:
            return len(f.read().split())

    # How each hook is wired in.

    def link_hooks(self):
        for hook in ("prepare-commit-msg", "commit-msg"):
            os.symlink(BIN, os.path.join(self.repo, ".git", "hooks", hook))

    def npm_install(self, package):
        if os.environ.get("TIJIAO_OLD_KERNEL"):
            # Node.js itself cannot start there: it asks getrandom() for its
            # random seed and aborts without it (and Node.js 20 needs Linux
            # 4.18 anyway). The hooks' own old-kernel runs are the other files'.
            self.skipTest(documented("Node.js does not run as on Linux 3.10 (no getrandom)"))
        require(os.path.isdir(NPM_CACHE), "the npm cache %s" % NPM_CACHE)
        if not os.path.exists(os.path.join(self.repo, "package.json")):
            self.write("package.json", '{"name": "scratch", "version": "1.0.0", "private": true}\n')
        result = subprocess.run(
            ["npm", "install", "--save-dev", "--offline", "--no-audit", "--no-fund",
             "--cache", NPM_CACHE, package], cwd=self.repo, env=self.env, capture_output=True,
            timeout=120)
        require(result.returncode == 0, "%s in the npm cache %s (%s)"
                % (package, NPM_CACHE, result.stderr.decode(errors="replace").strip()))
        self.write(".gitignore", "node_modules/\n")

    def npx(self, *args):
        result = subprocess.run(["npx", "--offline", *args], cwd=self.repo, env=self.env,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def husky(self):
        self.npm_install(HUSKY)
        self.npx("husky")  # husky 9's set-up: core.hooksPath=.husky/_
        self.write(".husky/prepare-commit-msg", 'tijiao-prepare-commit-msg "$@"\n')
        self.write(".husky/commit-msg", 'tijiao-commit-msg "$1"\n')

    def lefthook(self, config):
        self.npm_install(LEFTHOOK)
        self.write("lefthook.yml", config)
        self.npx("lefthook", "install")

    def pre_commit(self):
        require(shutil.which("pre-commit"), "pre-commit (Debian's package pre-commit)")
        self.write(".pre-commit-config.yaml", PRE_COMMIT_CONFIG)
        result = subprocess.run(
            ["pre-commit", "install", "--hook-type", "prepare-commit-msg", "--hook-type",
             "commit-msg"], cwd=self.repo, env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def hook_repository(self):
        """A clone of the project tagged RELEASE_TAG, as a file:// URL."""
        clone = os.path.join(self.root, "tijiao.git")
        require(os.path.exists(os.path.join(PROJECT, ".git")),
                "the project's git repository at %s (the test clones it)" % PROJECT)
        quiet = dict(cwd=self.root, env=self.env, check=True, capture_output=True, timeout=60)
        subprocess.run(["git", "clone", "-q", "--depth", "1", "file://" + PROJECT, clone], **quiet)
        quiet["cwd"] = clone
        shutil.copy(os.path.join(PROJECT, ".pre-commit-hooks.yaml"), clone)
        subprocess.run(["git", "add", ".pre-commit-hooks.yaml"], **quiet)
        if subprocess.run(["git", "diff", "--cached", "--quiet"], cwd=clone).returncode:
            subprocess.run(["git", "-c", "user.name=Releaser", "-c", "user.email=r@example.com",
                            "commit", "-q", "--no-verify", "-m", "chore(hooks): work tree's"],
                           **quiet)
        subprocess.run(["git", "tag", RELEASE_TAG], **quiet)
        return "file://" + clone

    def pre_commit_by_tag(self):
        """The hooks from the project's .pre-commit-hooks.yaml, as its users
        reference them; `pre-commit install` takes the hook types from the
        configuration and fetches the repository at once."""
        require(shutil.which("pre-commit"), "pre-commit (Debian's package pre-commit)")
        self.write(".pre-commit-config.yaml",
                   PRE_COMMIT_BY_TAG.format(url=self.hook_repository(), tag=RELEASE_TAG))
        result = subprocess.run(["pre-commit", "install", "--install-hooks"], cwd=self.repo,
                                env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for hook in ("prepare-commit-msg", "commit-msg"):
            self.assertTrue(os.path.exists(os.path.join(self.repo, ".git", "hooks", hook)), hook)

    # git at a terminal: a tmux pane whose shell leads the session and runs
    # |line|, recording the modes around it and its status.

    def at_terminal(self, line, env=None):
        for name in os.listdir(self.log):  # what an earlier run recorded
            os.remove(os.path.join(self.log, name))
        q = lambda name: shlex.quote(os.path.join(self.log, name))
        script = ("stty -g > %s; %s; echo $? > %s; stty -g > %s; echo > %s"
                  % (q("stty_before"), line, q("status"), q("stty_after"), q("survived")))
        prefix = " ".join(["env"] + [shlex.quote("%s=%s" % kv) for kv in (env or {}).items()])
        self.tmux = Tmux(self, "%s sh -c %s" % (prefix, shlex.quote(script)), self.env, self.repo,
                         height=50)
        return self.tmux



# The no-hang table: each git command as nobody answers it.
#   name, git's arguments, what the editor types (where git would otherwise
#   have no message), the message stored (None: HEAD's, amended as it was)
COMMANDS = [
    ("commit", ["commit"], BY_HAND.strip(), BY_HAND),
    ("-m", ["commit", "-m", "fix(m): given"], None, "fix(m): given\n"),
    ("--amend", ["commit", "--amend"], None, None),
    ("merge", ["merge", "--no-ff", "side"], None, "Merge branch 'side'\n"),
]


@measures("time")
class NobodyThere(RunnerCase):
    """Every way git runs where nobody answers: each command ends within
    NO_HANG seconds with git's own way (the editor, or none), nothing of the
    dialogue anywhere."""

    def for_each_command(self, wire, run):
        """Runs each command of COMMANDS in a fresh repository wired by
        |wire|, through |run|(test, args, env), which returns git's status
        and its elapsed time."""
        for name, args, typed, stored in COMMANDS:
            with self.subTest(name):
                self.doCleanups()
                self.setUp()
                if name == "merge":  # git merges only into a clean index
                    self.git("reset", "-q", "--hard")
                wire(self)
                amended = self.head_message()
                before = self.head()
                env = {"EDITOR_MESSAGE": typed} if typed else {}
                status, elapsed = run(self, args, env)
                self.assertEqual(status, 0)
                self.assertLess(elapsed, NO_HANG)
                self.assertNotEqual(self.head(), before)
                self.assertEqual(self.head_message(), stored or amended)

    def run_forkpty(self, args, env):
        """git on a pseudo-terminal of its own, as Emacs and job runners
        start it: it leads a new session there, and the runner only reads."""
        full_env = dict(self.env, **env)
        started = time.monotonic()
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.repo)
                os.execvpe("git", ["git", *args], full_env)
            finally:
                os._exit(127)
        modes = termios.tcgetattr(master)
        output = b""
        try:
            while True:
                left = started + NO_HANG - time.monotonic()
                if left <= 0:
                    os.kill(pid, 9)
                    raise AssertionError("git waited on its pty; it showed:\n"
                                         + output.decode(errors="replace"))
                ready, _, _ = select.select([master], [], [], left)
                if not ready:
                    continue
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # EIO: every holder of the other side is gone
                    break
                if not chunk:
                    break
                output += chunk
            self.assertEqual(termios.tcgetattr(master), modes, "the pty's modes changed")
        finally:
            _, wait_status = os.waitpid(pid, 0)
            os.close(master)
        elapsed = time.monotonic() - started
        self.assertNotIn(TYPE_PROMPT.strip(), output.decode(errors="replace"))
        return os.waitstatus_to_exitcode(wait_status), elapsed

    def run_setsid(self, args, env):
        started = time.monotonic()
        result = subprocess.run(["setsid", "git", *args], cwd=self.repo,
                                env=dict(self.env, **env), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        elapsed = time.monotonic() - started
        # pre-commit's own report of each hook it ran is no word of ours.
        output = re.sub(rb"(?m)^tijiao( commit-msg)?\.+Passed\n", b"",
                        result.stdout + result.stderr)
        self.assertNotIn(b"tijiao", output)
        return result.returncode, elapsed

    def tmux_runner(self, line_for):
        """A run at a tmux terminal of the shell |line_for|(git command)."""
        def run(test, args, env):
            command = " ".join(shlex.quote(a) for a in ["git", *args])
            q = shlex.quote(os.path.join(self.log, "started"))
            t = self.at_terminal("date +%%s.%%N > %s; %s" % (q, line_for(command)), env)
            status = self.wait_status()
            elapsed = time.time() - float(self.logged_text("started"))
            self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
            self.assertModesRestored()
            return status, elapsed
        return run

    def test_a_pty_nobody_types_into(self):
        self.for_each_command(RunnerCase.link_hooks, NobodyThere.run_forkpty)

    def test_no_terminal_at_all(self):
        self.for_each_command(RunnerCase.link_hooks, NobodyThere.run_setsid)

    def test_standard_error_a_pipe_with_a_terminal_present(self):
        self.for_each_command(
            RunnerCase.link_hooks,
            self.tmux_runner(lambda git: "{ %s; echo $? > ../code; } 2>&1 | cat; "
                             "(exit $(cat ../code))" % git))

    def test_in_the_background_of_a_shell_with_job_control(self):
        self.for_each_command(
            RunnerCase.link_hooks,
            self.tmux_runner(lambda git: "bash -c %s" % shlex.quote(
                "set -m; %s & wait $!" % git)))

    def test_lefthooks_default_runner(self):
        # Its jobs run on a pseudo-terminal of lefthook's own, which they
        # lead: the dialogue steps aside at once, even with the placeholders
        # that a plain commit leaves unfilled.
        self.for_each_command(lambda test: test.lefthook(LEFTHOOK_DEFAULT),
                              self.tmux_runner(lambda git: git))

    def test_pre_commit_with_standard_error_a_pipe(self):
        # As an IDE runs git: a controlling terminal may be there, but git's
        # output goes to the IDE.
        self.for_each_command(
            RunnerCase.pre_commit,
            self.tmux_runner(lambda git: "{ %s; echo $? > ../code; } 2>&1 | cat; "
                             "(exit $(cat ../code))" % git))

    def test_pre_commit_hooks_by_tag_with_no_terminal(self):
        self.for_each_command(RunnerCase.pre_commit_by_tag, NobodyThere.run_setsid)

    def test_pre_commit_hooks_by_tag_on_a_pty_nobody_types_into(self):
        self.for_each_command(RunnerCase.pre_commit_by_tag, NobodyThere.run_forkpty)


class APersonThere(RunnerCase):
    """Each manager's configuration, at a terminal: the dialogue on a plain
    `git commit`, git's way on `git commit -m`, and the check after both."""

    def commit_with_dialogue(self, wire, editor=True):
        wire(self)
        before = self.head()
        t = self.at_terminal("git commit")
        answer_at_terminal(t)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.git("rev-parse", "HEAD~1").strip(), before)
        self.assertEqual(self.head_message(), ANSWERED)
        self.assertEqual(self.editor_runs(), 1 if editor else 0)
        self.assertModesRestored()

    def commit_with_message(self, wire):
        wire(self)
        t = self.at_terminal("git commit -m 'fix(m): given'")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
        self.assertEqual(self.head_message(), "fix(m): given\n")
        self.assertEqual(self.editor_runs(), 0)
        # The check ran too: a message out of the layout is refused.
        self.stage("file.txt", "three\n")
        result = subprocess.run(["git", "commit", "-m", "Fix it"], cwd=self.repo, env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("tijiao: 提交信息不合格式, 未提交".encode(), result.stdout + result.stderr)

    def for_both(self, wire):
        with self.subTest("git commit"):
            self.commit_with_dialogue(wire)
        with self.subTest("git commit -m"):
            self.doCleanups()
            self.setUp()
            self.commit_with_message(wire)

    def test_husky(self):
        self.for_both(RunnerCase.husky)

    def test_lefthook_interactive_with_the_placeholders(self):
        self.for_both(lambda test: test.lefthook(LEFTHOOK_INTERACTIVE))

    def test_lefthook_interactive_with_all_of_gits_arguments(self):
        self.for_both(lambda test: test.lefthook(LEFTHOOK_ALL_ARGUMENTS))

    def test_pre_commit(self):
        # The hook's output goes to a pseudo-terminal of pre-commit's, but
        # git's own standard error is the person's terminal.
        self.for_both(RunnerCase.pre_commit)

    def test_pre_commit_hooks_by_tag(self):
        # The hooks of .pre-commit-hooks.yaml, fetched by pre-commit from a
        # tagged clone of the project.
        self.for_both(RunnerCase.pre_commit_by_tag)


class PreCommitWithoutTijiao(RunnerCase):
    """The pre-commit hooks run the tijiao installed on the machine: where
    there is none, a commit fails saying so, rather than going in
    unchecked."""

    def test_a_commit_fails_naming_the_missing_command(self):
        self.pre_commit_by_tag()
        setsid = shutil.which("setsid")
        # Only what git and pre-commit's hook script need, and each hook's
        # command but the one that is missing.
        bare = self.mkdir("bare-bin")
        for tool in ("git", "bash"):
            os.symlink(shutil.which(tool), os.path.join(bare, tool))
        self.env["PATH"] = bare
        before = self.head()
        for there, missing in (([], "tijiao-prepare-commit-msg"),
                               (["tijiao-prepare-commit-msg"], "tijiao-commit-msg")):
            with self.subTest(missing=missing):
                for name in there:
                    os.symlink(BIN, os.path.join(bare, name))
                result = subprocess.run([setsid, "git", "commit", "-m", "fix(m): given"],
                                        cwd=self.repo, env=self.env, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=60)
                output = result.stdout + result.stderr
                self.assertNotEqual(result.returncode, 0, output)
                self.assertIn(("Executable `%s` not found" % missing).encode(), output)
                self.assertEqual(self.head(), before)


class Magit(RunnerCase):
    """Emacs with Debian's Magit at a terminal: `c c` starts git on a
    pseudo-terminal of Emacs's own; the hook steps aside, Magit opens git's
    message in a buffer (with-editor), and C-c C-c commits it."""

    @measures("time")
    def test_c_c_commits_without_waiting(self):
        require(shutil.which("emacs"), "emacs (Debian's package emacs-nox)")
        magit = subprocess.run(["emacs", "--batch", "-q", "--eval", "(require 'magit)"],
                               env=self.env, capture_output=True, timeout=120)
        require(magit.returncode == 0, "Magit (Debian's package elpa-magit)")
        self.link_hooks()
        before = self.head()
        lisp = "(progn (require 'magit) (magit-status %s))" % ('"%s"' % self.repo)
        t = self.at_terminal("emacs -nw -q --eval %s" % shlex.quote(lisp))
        t.wait_text("Staged changes")
        t.keys("c")
        t.wait_text("Create")  # the transient menu of commit commands
        started = time.monotonic()
        t.keys("c")
        t.wait_text("C-c C-c to finish", timeout=NO_HANG)
        self.assertLess(time.monotonic() - started, NO_HANG)
        self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
        t.type("docs(m): from magit")
        t.keys("C-c", "C-c")
        deadline = time.monotonic() + 30
        while self.head() == before:
            self.assertLess(time.monotonic(), deadline, t.screen())
            time.sleep(0.05)
        self.assertEqual(self.head_message(), "docs(m): from magit\n")
        t.keys("C-x", "C-c")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()


if __name__ == "__main__":
    unittest.main()
