"""tijiao as git's prepare-commit-msg hook, run by real git: linked into a
scratch repository's hooks folder, with git at a terminal (tmux) or without
one (setsid). Which commands bring up the dialogue, what git stores, whether
git's editor runs, and the terminal's modes afterwards."""

import os
import shlex
import shutil
import stat
import subprocess
import sys
import textwrap
import time
import types
import unittest

from dialogue_texts import TEXTS
from harness import (BIN, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, EDITOR_SCRIPT, INPUT_ENDED,
                     SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest, answer_at_terminal)
from dialogue_texts import TEXTS
from marks import measures
from tmux_screen import Tmux, WrapperLog, wrapper

FIRST = "chore(init): first\n"
SIDE = "docs(side): from the side branch\n"
# The answers typed in every dialogue below, unless a case says otherwise,
# and the message git stores for them.
ANSWERED = "feat(s): t\n"
# What the hook says when git's editor follows the dialogue.
EDITOR_NOTE = "git commit --no-edit"

# rebase -i's todo list: the one commit picked becomes a reword.
REWORD_TODO = "#!/bin/sh\nsed -i 's/^pick /reword /' \"$1\"\n"


class HookCase(WrapperLog, ScratchTest):
    """A repository with one commit, a branch "side" one commit ahead, the
    program linked in as its prepare-commit-msg and commit-msg hooks, and an
    editor that records its runs."""

    def setUp(self):
        super().setUp()
        self.stage("file.txt", "one\n")
        self.git("commit", "-q", "-m", FIRST)
        self.git("checkout", "-q", "-b", "side")
        self.stage("side.txt", "side\n")
        self.git("commit", "-q", "-m", SIDE)
        self.git("checkout", "-q", "main")
        # Both hooks, as a user turns them on: every message git stores below
        # has passed the check too.
        for hook in ("prepare-commit-msg", "commit-msg"):
            os.symlink(BIN, os.path.join(self.repo, ".git", "hooks", hook))
        self.editor_log = self.mkdir("editor")
        self.editor = self.script("editor.sh", EDITOR_SCRIPT)
        self.env["GIT_EDITOR"] = self.editor
        self.env["EDITOR_LOG"] = self.editor_log
        self.env["GIT_SEQUENCE_EDITOR"] = self.script("reword.sh", REWORD_TODO)

    def script(self, name, text):
        path = os.path.join(self.root, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def editor_runs(self):
        path = os.path.join(self.editor_log, "runs")
        if not os.path.exists(path):
            return 0
        with open(path) as f:
            return len(f.read().split())

    def editor_saw(self):
        with open(os.path.join(self.editor_log, "saw")) as f:
            return f.read()

    def head(self):
        return self.git("rev-parse", "HEAD").strip()

    # At a terminal: git run by a shell in a tmux pane that records the
    # terminal's modes before and after, and git's exit status.

    def start(self, command, env=None, trap_signals=False, shell_suffix=""):
        """Runs git |command| (its output redirected by |shell_suffix|, if
        given) in a pane tall enough to keep the whole dialogue in sight."""
        self.log = self.mkdir("termlog")
        prefix = ["env"] + ["%s=%s" % kv for kv in (env or {}).items()]
        if shell_suffix:
            line = " ".join(shlex.quote(a) for a in ["git", *command]) + shell_suffix
            shell = wrapper("sh", self.log, ["-c", line], trap_signals, prefix)
        else:
            shell = wrapper("git", self.log, command, trap_signals, prefix)
        self.tmux = Tmux(self, shell, self.env, self.repo, height=50)
        return self.tmux

    def answer(self, t, body=""):
        """Answers the dialogue: feat, s, t, the |body|, nothing else."""
        self.first_screen = answer_at_terminal(t, body)


# Each git command at a terminal: what it is given before, whether the
# dialogue comes up, the message git stores, whether its editor runs.
#   name, setup, command, dialogue, stored (a function of the test), editor,
#   editor_message (what the "person" types in the editor)
def no_setup(test):
    pass


def stage_change(test):
    test.stage("file.txt", "two\n")


def conflicted_merge(test):
    test.git("checkout", "-q", "side")
    test.stage("file.txt", "side version\n")
    test.git("commit", "-q", "-m", "fix(side): conflicting change")
    test.git("checkout", "-q", "main")
    test.stage("file.txt", "main version\n")
    test.git("commit", "-q", "-m", "fix(main): conflicting change")
    result = subprocess.run(["git", "merge", "side"], cwd=test.repo, env=test.env,
                            capture_output=True)
    assert result.returncode != 0, "the merge did not conflict"
    test.stage("file.txt", "resolved\n")


def side_on_main(test):
    """A commit on main, so that merging side makes a merge commit."""
    test.stage("main.txt", "main\n")
    test.git("commit", "-q", "-m", "test(main): a commit of its own")


def write_file(name, text):
    def setup(test):
        stage_change(test)
        with open(os.path.join(test.root, name), "w") as f:
            f.write(text)
    return setup


def template_setup(test):
    write_file("template", "template line\n")(test)


# A template that only guides the person: comment lines and blank ones.
GUIDE = "# 写清楚为什么改, 而不只是改了什么\n#\n\n# 一行不超过 72 列\n"


def guide_setup(test):
    write_file("template", GUIDE)(test)


def squash_setup(test):
    test.git("merge", "-q", "--squash", "side")
    with open(os.path.join(test.repo, ".git", "SQUASH_MSG")) as f:
        test.squash_text = f.read()


def squashed(test):
    return ANSWERED + "\n" + "".join(line.rstrip() + "\n" for line in
                                     test.squash_text.rstrip("\n").split("\n"))


def message_file_setup(test):
    write_file("message", "fix(file): from a file\n")(test)


def reverted_header(test):
    return 'Revert "%s"\n\nThis reverts commit %s.\n' % (FIRST.strip(), test.reverted)


def revert_setup(test):
    test.reverted = test.head()


def constant(text):
    return lambda test: text


TABLE = [
    ("plain", stage_change, ["commit"], True, constant(ANSWERED), True, None),
    ("no-edit", stage_change, ["commit", "--no-edit"], True, constant(ANSWERED), False, None),
    ("-m", stage_change, ["commit", "-m", "fix(m): given"], False, constant("fix(m): given\n"),
     False, None),
    ("-F", message_file_setup, ["commit", "-F", "../message"], False,
     constant("fix(file): from a file\n"), False, None),
    ("--amend", stage_change, ["commit", "--amend"], False, constant(FIRST), True, None),
    ("-c", stage_change, ["commit", "-c", "side"], False, constant(SIDE), True, None),
    ("-t", template_setup, ["commit", "-t", "../template"], False,
     constant("docs(t): typed in the editor\n\ntemplate line\n"), True,
     "docs(t): typed in the editor\n"),
    # A template of comments guides; it stays below the answers, and git's
    # cleanup removes it. Under another comment string it is text.
    ("-t of comments", guide_setup, ["commit", "-t", "../template"], True, constant(ANSWERED),
     True, None),
    ("commit.template of comments", guide_setup, ["-c", "commit.template=../template", "commit"],
     True, constant(ANSWERED), True, None),
    ("-t of comments that are text", guide_setup,
     ["-c", "core.commentChar=;", "commit", "-t", "../template"], False,
     constant("docs(t): typed in the editor\n\n" + GUIDE), True,
     "docs(t): typed in the editor\n"),
    ("merge --squash", squash_setup, ["commit"], True, squashed, True, None),
    ("-s", stage_change, ["commit", "-s"], True,
     constant(ANSWERED + "\nSigned-off-by: Test User <test@example.com>\n"), True, None),
    ("-v", stage_change, ["commit", "-v"], True, constant(ANSWERED), True, None),
    ("--fixup", stage_change, ["commit", "--fixup", "HEAD"], False,
     constant("fixup! " + FIRST), False, None),
    ("--squash", stage_change, ["commit", "--squash", "HEAD"], False,
     constant("squash! " + FIRST), True, None),
    ("merge", side_on_main, ["merge", "--no-ff", "side"], False,
     constant("Merge branch 'side'\n"), True, None),
    ("conflicted merge, then commit", conflicted_merge, ["commit"], False,
     constant("Merge branch 'side'\n"), True, None),
    ("cherry-pick", no_setup, ["cherry-pick", "side"], False, constant(SIDE), False, None),
    ("revert", revert_setup, ["revert", "HEAD"], False, reverted_header, True, None),
    ("rebase -i reword", no_setup, ["rebase", "-i", "--root"], False,
     constant("docs(r): reworded\n\n" + FIRST), True, "docs(r): reworded\n"),
]


class GitCommandsAtATerminal(HookCase):
    def test_git_commands_at_a_terminal(self):
        for name, setup, command, dialogue, stored, editor, editor_message in TABLE:
            with self.subTest(name):
                # A fresh repository for every command.
                self.doCleanups()
                self.setUp()
                setup(self)
                before = self.head()
                env = {"EDITOR_MESSAGE": editor_message} if editor_message else {}
                t = self.start(command, env=env)
                if dialogue:
                    self.answer(t)
                status = self.wait_status()
                screen = t.screen()
                self.assertEqual(status, 0, screen)
                self.assertEqual(TYPE_PROMPT.strip() in screen, dialogue, screen)
                self.assertEqual(screen.count(TYPE_PROMPT.strip()), 1 if dialogue else 0)
                self.assertNotEqual(self.head(), before)
                self.assertEqual(self.head_message(), stored(self), screen)
                self.assertEqual(self.editor_runs(), 1 if editor else 0, screen)
                # The note on git's editor comes exactly when one follows,
                # before the menu.
                if dialogue:
                    self.assertEqual(EDITOR_NOTE in self.first_screen.split("[1]")[0], editor,
                                     self.first_screen)
                else:
                    self.assertNotIn(EDITOR_NOTE, screen)
                self.assertModesRestored()
                if dialogue and editor:
                    # What git wrote stays below the message, byte for byte.
                    saw = self.editor_saw()
                    self.assertTrue(saw.startswith(ANSWERED + "\n"), saw)
                    self.assertIn("# Please enter the commit message", saw)


class DialogueInGitCommit(HookCase):
    def test_the_program_itself_makes_one_dialogue_and_one_commit(self):
        stage_change(self)
        before = self.head()
        self.log = self.mkdir("termlog")
        self.tmux = t = Tmux(self, wrapper(BIN, self.log), self.env, self.repo)
        self.answer(t)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(t.screen().count(TYPE_PROMPT.strip()), 1, t.screen())
        self.assertEqual(self.git("rev-parse", "HEAD~1").strip(), before)
        self.assertEqual(self.head_message(), ANSWERED)
        self.assertEqual(self.editor_runs(), 0)
        self.assertModesRestored()

    def test_ctrl_d_at_the_type_question_leaves_the_message_to_the_editor(self):
        stage_change(self)
        t = self.start(["commit"], env={"EDITOR_MESSAGE": "docs(x): written by hand"})
        t.wait_text(TYPE_PROMPT)
        t.keys("C-d")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "docs(x): written by hand\n")
        self.assertEqual(self.editor_runs(), 1)
        # The editor got the file as git wrote it.
        self.assertTrue(self.editor_saw().startswith("\n# Please enter the commit message"),
                        self.editor_saw())
        self.assertModesRestored()

    def test_input_ending_at_a_later_question_makes_no_commit(self):
        stage_change(self)
        before = self.head()
        t = self.start(["commit"])
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.keys("C-d")
        status = self.wait_status()
        self.assertNotEqual(status, 0, t.screen())
        self.assertIn(INPUT_ENDED.strip(), t.screen())
        self.assertEqual(self.head(), before)
        self.assertEqual(self.editor_runs(), 0)
        self.assertModesRestored()

    def processes_here(self):
        """(pid, argv) of each process whose working directory is the
        repository: git, its hook, what they started."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    argv = f.read().split(b"\0")
                cwd = os.readlink("/proc/%s/cwd" % pid)
            except OSError:
                continue
            if cwd == self.repo:
                found.append((pid, argv))
        return found

    def hook_running(self):
        """Whether the hook of this repository still runs."""
        return any(argv[0].endswith(b"hooks/prepare-commit-msg")
                   for _, argv in self.processes_here())

    def what_still_runs(self):
        """For a failure's message: each process still in the repository,
        its state and where in the kernel it waits, and the hook's trace."""
        lines = []
        for pid, argv in self.processes_here():
            try:
                with open("/proc/%s/status" % pid) as f:
                    status = dict(line.split(":\t", 1) for line in f.read().splitlines()
                                  if ":\t" in line)
                with open("/proc/%s/wchan" % pid) as f:
                    wchan = f.read()
            except OSError:
                continue
            lines.append("%s %r: %s, waits in %s, blocked %s, pending %s %s, caught %s" % (
                pid, [a.decode(errors="replace") for a in argv if a],
                status.get("State", "?").strip(), wchan or "-",
                status.get("SigBlk", "?").strip(), status.get("SigPnd", "?").strip(),
                status.get("ShdPnd", "?").strip(), status.get("SigCgt", "?").strip()))
        try:
            with open(self.env["TIJIAO_TRACE"]) as f:
                lines.append(f.read())
        except (KeyError, OSError):
            pass
        return "\n".join(lines)

    def test_ctrl_c_and_ctrl_backslash_end_git_and_the_dialogue(self):
        for key in ("C-c", "C-\\"):
            with self.subTest(key):
                self.doCleanups()
                self.setUp()
                stage_change(self)
                # Should the hook stay, its trace says where it stood.
                self.env["TIJIAO_TRACE"] = os.path.join(self.root, "trace")
                before = self.head()
                self.log = log = self.mkdir("termlog")
                q = lambda name: shlex.quote(os.path.join(log, name))
                # git ends at once, without waiting for its hook, which puts
                # the terminal's modes back as it ends a moment later: the
                # shell reads the modes again once the test has seen the
                # hook end, and says so with a line feed.
                line = ("trap 'echo signal' INT QUIT; stty -g > %s; git commit; echo $? > %s; "
                        "read gone; stty -g > %s; echo caller-survived > %s"
                        % (q("stty_before"), q("status"), q("stty_after"), q("survived")))
                self.tmux = t = Tmux(self, "sh -c %s" % shlex.quote(line), self.env, self.repo)
                t.wait_text(TYPE_PROMPT)
                t.type("1")
                t.keys("Enter")
                t.wait_text(SCOPE_PROMPT)
                t.type("half")
                t.keys(key)
                deadline = time.monotonic() + 20
                while self.logged_text("status") is None or self.hook_running():
                    if time.monotonic() >= deadline:
                        self.fail("%s\n%s" % (t.screen(), self.what_still_runs()))
                    time.sleep(0.02)
                t.keys("C-j")
                self.wait_status()
                status = int(self.logged_text("status"))
                self.assertGreater(status, 128, t.screen())  # git ended by the signal
                self.assertEqual(self.head(), before)
                self.assertEqual(self.editor_runs(), 0)
                self.assertModesRestored()
                # No file of ours left beside git's.
                leftovers = [n for n in os.listdir(os.path.join(self.repo, ".git"))
                             if "tijiao" in n]
                self.assertEqual(leftovers, [])

    def test_a_body_that_git_would_strip_is_asked_again(self):
        # With the editor, a body beginning with the comment character would
        # be deleted by git's cleanup; with --no-edit it is kept as it is.
        cases = [
            ([], {}, "#1 first", "#", "body\n"),
            (["-c", "core.commentChar=;"], {}, ";1 first", ";", "#2 kept\n"),
            (["-c", "core.commentString=//"], {}, "//1", "//", ";kept\n"),
            (["-c", "core.commentChar=auto"], {}, "#1", "#", "body\n"),
            # git runs a person's own GIT_EDITOR=: as an editor and strips
            # after it; with commit.status=false (no comment block to tell)
            # GIT_EDITOR decides.
            ([], {"GIT_EDITOR": ":"}, "#3 相关的正文", "#", "3 相关的正文\n"),
            (["-c", "commit.status=false"], {}, "#1 first", "#", "body\n"),
        ]
        for config, env, refused, comment, accepted in cases:
            with self.subTest(config):
                self.doCleanups()
                self.setUp()
                stage_change(self)
                t = self.start([*config, "commit"], env=env)
                t.wait_text(TYPE_PROMPT)
                for text in ("1", "s", "t", refused):
                    t.type(text)
                    t.keys("Enter")
                reason = '"%s" 开头' % comment
                t.wait_text(reason)
                t.wait_text(BODY_PROMPT)
                self.assertEqual(t.screen().count(BODY_PROMPT.strip()), 2, t.screen())
                t.type(accepted.strip())
                t.keys("Enter", "Enter", "Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertEqual(self.head_message(), ANSWERED + "\n" + accepted)
                self.assertModesRestored()

    def test_a_pasted_line_that_git_would_strip_is_asked_again(self):
        # A bracketed paste keeps its line breaks in the optional answers: a
        # line it begins with "#" would be a comment line in git's editor,
        # after the body's first line and after a footer's label alike.
        stage_change(self)
        t = self.start(["commit"])
        t.wait_text(TYPE_PROMPT)
        for text in ("1", "s", "t"):
            t.type(text)
            t.keys("Enter")
        t.wait_text(BODY_PROMPT)
        t.paste("first line\n#second", bracketed=True)
        t.keys("Enter")
        t.wait_text('"#" 开头')
        t.paste("first line\nsecond", bracketed=True)
        t.keys("Enter")
        t.wait_text(BREAKING_PROMPT)
        t.keys("Enter")
        t.wait_text(CLOSES_PROMPT)
        t.paste("#7\n#8", bracketed=True)
        t.keys("Enter")
        t.wait_for(lambda screen: screen.count('"#" 开头') == 2, "the second refusal")
        t.paste("#7\n8", bracketed=True)
        t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(),
                         ANSWERED + "\nfirst line\nsecond\n\nCloses fix #7\n8\n")

    def test_no_edit_keeps_a_body_that_begins_with_a_hash(self):
        stage_change(self)
        t = self.start(["commit", "--no-edit"])
        self.answer(t, body="#123")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), ANSWERED + "\n#123\n")
        self.assertEqual(self.editor_runs(), 0)

    def test_the_hook_steps_aside_when_nobody_answers_at_the_terminal(self):
        # git's output read by a program (the hook's output is git's
        # standard error), or git in the background: git's editor only.
        # Only git's standard output elsewhere still has a person there.
        background = ("import os; os.setpgid(0, 0); "
                      "os.execvp('git', ['git', 'commit'])")
        cases = [
            ("stderr to a file", ["commit"], " 2>../git_stderr", False),
            # A character device, but not the terminal.
            ("stderr to the null device", ["commit"], " 2>/dev/null", False),
            ("stdout to a file", ["commit"], " >../git_stdout", True),
        ]
        for name, command, suffix, dialogue in cases:
            with self.subTest(name):
                self.doCleanups()
                self.setUp()
                stage_change(self)
                # Where nobody answers, the message is written in the editor.
                env = {} if dialogue else {"EDITOR_MESSAGE": "docs(x): by hand"}
                t = self.start(command, env=env, shell_suffix=suffix)
                if dialogue:
                    self.answer(t)
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertEqual(TYPE_PROMPT.strip() in t.screen(), dialogue)
                self.assertEqual(self.editor_runs(), 1)
                if dialogue:
                    self.assertEqual(self.head_message(), ANSWERED)
                else:
                    self.assertEqual(self.head_message(), "docs(x): by hand\n")
                    self.assertTrue(self.editor_saw().startswith("\n# Please enter"))
        with self.subTest("not in the foreground"):
            self.doCleanups()
            self.setUp()
            stage_change(self)
            self.log = self.mkdir("termlog")
            self.tmux = t = Tmux(self, wrapper(sys.executable, self.log, ["-c", background],
                                               prefix=["env", "EDITOR_MESSAGE=docs(x): by hand"]),
                                 self.env, self.repo)
            self.assertEqual(self.wait_status(), 0, t.screen())
            self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
            self.assertEqual(self.head_message(), "docs(x): by hand\n")

    def test_plain_reader_on_a_dumb_terminal(self):
        stage_change(self)
        t = self.start(["commit", "--no-edit"], env={"TERM": "dumb"})
        self.answer(t)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), ANSWERED)
        self.assertModesRestored()


# Where git will find no editor after the hook (the terminal is dumb: TERM
# "dumb" or unset, as in Emacs' M-x shell), a dialogue would be thrown away:
# git fails once the hook is done. Each case: name, the environment's
# changes (None unsets; EDITOR stands for the recording editor), git's
# arguments, whether the dialogue comes up.
NO_EDITOR = TEXTS["kNoEditorForGit"].strip()
EDITOR = object()
DUMB_TERMINALS = [
    ("TERM=dumb, no editor", {"TERM": "dumb"}, ["commit"], False),
    ("TERM unset, no editor", {"TERM": None}, ["commit"], False),
    # git reads VISUAL only on a terminal that is not dumb.
    ("TERM=dumb, VISUAL only", {"TERM": "dumb", "VISUAL": EDITOR}, ["commit"], False),
    ("TERM=dumb, EDITOR", {"TERM": "dumb", "EDITOR": EDITOR}, ["commit"], True),
    ("TERM=dumb, GIT_EDITOR", {"TERM": "dumb", "GIT_EDITOR": EDITOR}, ["commit"], True),
    ("TERM=dumb, core.editor", {"TERM": "dumb"}, ["-c", EDITOR, "commit"], True),
    # No editor is needed: the dialogue is the only way to a message.
    ("TERM=dumb, --no-edit", {"TERM": "dumb"}, ["commit", "--no-edit"], True),
]


class NoEditorAfterTheHook(HookCase):
    def git_on_a_dumb_terminal(self, changes, args):
        """git |args| at a terminal, with |changes| to the environment and
        no GIT_EDITOR unless they set one. Returns the Tmux, the env command
        that makes the changes, and git's arguments."""
        self.env.pop("GIT_EDITOR")
        prefix = ["env"]
        for name, value in changes.items():
            value = self.editor if value is EDITOR else value
            prefix += ["-u", name] if value is None else ["%s=%s" % (name, value)]
        args = ["core.editor=" + self.editor if a is EDITOR else a for a in args]
        self.log = self.mkdir("termlog")
        # tmux scrolls a pane up one row as it marks it dead: a blank row
        # first, so that the screen still shows everything git's run wrote.
        blank_first = ["sh", "-c", 'echo; exec "$@"', "sh"]
        self.tmux = Tmux(self, wrapper("git", self.log, args, prefix=blank_first + prefix),
                         self.env, self.repo, height=50)
        return self.tmux, prefix, args

    @measures("time")
    def test_the_hook_steps_aside_where_git_finds_no_editor(self):
        for name, changes, args, dialogue in DUMB_TERMINALS:
            with self.subTest(name):
                self.doCleanups()
                self.setUp()
                stage_change(self)
                before = self.head()
                started = time.monotonic()
                t, prefix, args = self.git_on_a_dumb_terminal(changes, args)
                if dialogue:
                    self.answer(t)
                status = self.wait_status()
                elapsed = time.monotonic() - started
                screen = t.screen().replace("\n", "")
                self.assertEqual(TYPE_PROMPT.strip() in screen, dialogue, screen)
                self.assertEqual(NO_EDITOR in screen, not dialogue, screen)
                self.assertModesRestored()
                if dialogue:
                    self.assertEqual(status, 0, screen)
                    self.assertEqual(self.head_message(), ANSWERED)
                    self.assertEqual(self.editor_runs(), 0 if "--no-edit" in args else 1)
                    continue
                # git fails as it does without the hook, in its own words,
                # at once.
                self.assertLess(elapsed, 2, screen)
                self.assertEqual(self.head(), before)
                self.assertEqual(self.editor_runs(), 0)
                without = subprocess.run(
                    [*prefix, "git", "-c", "core.hooksPath=/nonexistent", *args],
                    cwd=self.repo, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=60)
                self.assertIn(b"Terminal is dumb, but EDITOR unset", without.stderr)
                self.assertEqual(status, without.returncode, screen)
                for line in without.stderr.decode().splitlines():
                    self.assertIn(line, screen)
                # The hook said it in one line, before git's own words.
                self.assertLess(screen.index(NO_EDITOR), screen.index("Terminal is dumb"))
                self.assertEqual(self.head(), before)


@measures("time")
class KeptAfterTheDialogue(HookCase):
    """What the hook's dialogue composed is kept until a commit holds it:
    git failing after the hook (here signing, with a key that is not there)
    loses nothing, and the next dialogue, the hook's or the program's,
    offers it by Up."""

    def kept(self):
        git_dir = os.path.join(self.repo, ".git")
        return sorted(n for n in os.listdir(git_dir)
                      if n.startswith("TIJIAO_KEPT_MSG") and not n.endswith(".how"))

    def run_in_pane(self, program, *args):
        """|program| in a pane of a tmux server of its own (the last one may
        still be going away), after any earlier run's pane has gone."""
        if getattr(self, "tmux", None):
            self.tmux.kill()
            shutil.rmtree(self.log)
        self.log = self.mkdir("termlog")
        self.runs = getattr(self, "runs", 0) + 1
        server = types.SimpleNamespace(root=self.mkdir("tmux%d" % self.runs),
                                       addCleanup=self.addCleanup)
        self.tmux = Tmux(server, wrapper(program, self.log, args), self.env, self.repo, height=50)
        return self.tmux

    def recall_all(self, t):
        for prompt in (TYPE_PROMPT, SCOPE_PROMPT, SUBJECT_PROMPT, BODY_PROMPT, BREAKING_PROMPT,
                       CLOSES_PROMPT):
            t.wait_text(prompt)
            t.keys("Up", "Enter")

    def test_a_signing_failure_after_the_dialogue_is_recalled_next_time(self):
        stage_change(self)
        self.git("config", "gpg.format", "ssh")
        self.git("config", "user.signingkey", os.path.join(self.root, "no-such-key"))
        before = self.head()
        t = self.run_in_pane("git", "commit", "-S")
        self.answer(t, body="正文")
        self.assertNotEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head(), before)
        kept = self.kept()
        self.assertEqual(len(kept), 1, kept)

        # The next hook dialogue offers it; Up brings each answer back.
        self.git("config", "--unset", "user.signingkey")
        self.git("config", "--unset", "gpg.format")
        t = self.run_in_pane("git", "commit")
        t.wait_text(TYPE_PROMPT)
        offer = TEXTS["kRecallOffered"] + os.path.join(self.repo, ".git", kept[0])
        t.wait_for(lambda screen: offer in screen.replace("\n", ""), offer)
        self.recall_all(t)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n\n正文\n")

        # That commit holds it: the program's next dialogue forgets it and
        # offers nothing.
        t = self.run_in_pane(BIN)
        t.wait_text(TYPE_PROMPT)
        t.keys("C-d")
        self.assertEqual(self.wait_status(), 1, t.screen())
        self.assertNotIn(TEXTS["kRecallOffered"].strip(), t.screen())
        self.assertEqual(self.kept(), [])


class WithoutATerminal(HookCase):
    def run_git(self, *args, env=None):
        started = time.monotonic()
        result = subprocess.run(["setsid", "git", *args], cwd=self.repo,
                                env=dict(self.env, **(env or {})), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result, time.monotonic() - started

    def test_never_waits_and_leaves_the_file_to_git(self):
        stage_change(self)
        result, elapsed = self.run_git("commit", env={"EDITOR_MESSAGE": "docs(ide): from an IDE"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertLess(elapsed, 10)
        self.assertEqual(self.head_message(), "docs(ide): from an IDE\n")
        self.assertTrue(self.editor_saw().startswith("\n# Please enter"), self.editor_saw())
        self.assertNotIn(TYPE_PROMPT.strip().encode(), result.stdout + result.stderr)
        self.assertNotIn(b"tijiao", result.stdout + result.stderr)

    def test_an_empty_message_is_refused_by_git_as_without_the_hook(self):
        stage_change(self)
        before = self.head()
        result, _ = self.run_git("commit", "--no-edit")
        self.assertNotEqual(result.returncode, 0)
        self.assertNotIn(b"tijiao", result.stdout + result.stderr)
        self.assertEqual(self.head(), before)


class RunByHand(HookCase):
    """The hook started directly, as a hook manager might."""

    def run_hook(self, *args, name="prepare-commit-msg", **kwargs):
        return subprocess.run([name, *args], executable=BIN, cwd=self.repo, env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
                              **kwargs)

    def test_a_given_source_leaves_the_file_alone(self):
        path = os.path.join(self.root, "MSG")
        for name in ("prepare-commit-msg", "/x/hooks/prepare-commit-msg",
                     "tijiao-prepare-commit-msg"):
            for args in (["message"], ["template"], ["merge"], ["squash", ""], ["commit", "HEAD"],
                         []):
                with self.subTest(name=name, args=args):
                    with open(path, "wb") as f:
                        f.write(b"git's text\n")
                    os.chmod(path, 0o640)
                    result = self.run_hook(path, *args, name=name, start_new_session=True)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, b"", b""))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), b"git's text\n")
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)

    def test_without_a_file_it_says_how_it_is_run(self):
        # A placeholder a hook manager left unfilled is no file either.
        for args in ([], ["{1}"], ["{1}", "{2}", "{3}"]):
            with self.subTest(args):
                result = self.run_hook(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"prepare-commit-msg FILE", result.stderr)

    def test_other_names_run_the_program_of_old(self):
        for name in ("tijiao", "git-tijiao", "prepare-commit-msg.sample"):
            with self.subTest(name):
                result = self.run_hook("-h", name=name)
                self.assertEqual(result.returncode, 0)
                self.assertIn(("Usage of %s" % name).encode(), result.stderr)


if __name__ == "__main__":
    unittest.main()
