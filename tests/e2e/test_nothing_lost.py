"""Nothing typed is wasted at a terminal: a commit that cannot happen is
refused before the first question; a message git refuses is kept in the git
directory and offered again at the next dialogue there; an amendment starts
from the answers of the commit it amends; Alt-Enter breaks a line in the
answers that may hold one. On a pipe none of this happens."""

import errno
import os
import re
import shlex
import shutil
import signal
import stat
import subprocess
import time
import types
import unittest

from harness import (BIN, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, MENU, OLD_KERNEL,
                     SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT)
from dialogue_texts import TEXTS
from skips import documented, require
from test_line_editor import TerminalCase
from tmux_screen import Tmux, wrapper

KEPT_NAME = "TIJIAO_KEPT_MSG"
PROMPTS = [TYPE_PROMPT, SCOPE_PROMPT, SUBJECT_PROMPT, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT]
MENU_FIRST_ROW = MENU.split("\n", 1)[0].replace("\t", " ").split()[0]  # "[1]"
# The six answers and the message they make; the body of two lines.
ANSWERS = ["fix", "解析器", "处理空输入", "第一行\n第二行", "旧选项已删除", "#7"]
MESSAGE = ("fix(解析器): 处理空输入\n\n第一行\n第二行\n\nBREAKING CHANGE: 旧选项已删除\n\n"
           "Closes fix #7")
ALT_ENTER = b"\x1b\r"


class NothingLostCase(TerminalCase):
    def start(self, args=(), env=None, trap_signals=False):
        """tijiao in a tmux pane, a run of its own after any earlier one in
        the same test; the shell stays on after it, so that its last screen
        can still be read (|trap_signals|: through a Ctrl-C too)."""
        if getattr(self, "tmux", None):
            self.tmux.kill()
        shutil.rmtree(os.path.join(self.root, "termlog"), ignore_errors=True)
        if "FAKE_GIT_LOG" not in self.env and os.path.isdir(os.path.join(self.repo, ".git")):
            self.stage()
        self.log = self.mkdir("termlog")
        prefix = ["env"] + ["%s=%s" % kv for kv in env.items()] if env else []
        command = wrapper(BIN, self.log, args, trap_signals, prefix) + "; exec sleep 600"
        # A tmux server of its own for every run: the last one may still be
        # going away.
        self.runs = getattr(self, "runs", 0) + 1
        server = types.SimpleNamespace(root=self.mkdir("tmux%d" % self.runs),
                                       addCleanup=self.addCleanup)
        self.tmux = Tmux(server, "sh -c %s" % shlex.quote(command), self.env, self.repo)
        return self.tmux

    def lines(self):
        """The screen's lines, rows a line wrapped onto joined again."""
        return self.tmux.run("capture-pane", "-p", "-J", "-t", "t").rstrip("\n").split("\n")

    def kept_paths(self, git_dir=None):
        """The kept messages in the git directory, newest first: their
        names sort by the time they were kept."""
        git_dir = git_dir or os.path.join(self.repo, ".git")
        names = [n for n in os.listdir(git_dir)
                 if n.startswith(KEPT_NAME + "-") and not n.endswith(".how")]
        return [os.path.join(git_dir, n) for n in sorted(names, reverse=True)]

    def kept_path(self, git_dir=None):
        """The one kept message there."""
        paths = self.kept_paths(git_dir)
        self.assertEqual(len(paths), 1, paths)
        return paths[0]

    def kept(self, path=None):
        with open(path or self.kept_path(), "rb") as f:
            return f.read().decode()

    def assertNothingKept(self, git_dir=None):
        """No kept message, and nothing half written, in the git directory."""
        git_dir = git_dir or os.path.join(self.repo, ".git")
        self.assertEqual([n for n in os.listdir(git_dir) if n.startswith(KEPT_NAME)], [])

    def failing_pre_commit(self):
        hook = os.path.join(self.repo, ".git", "hooks", "pre-commit")
        with open(hook, "w") as f:
            f.write("#!/bin/sh\necho 'lint: 2 problems'\nexit 1\n")
        os.chmod(hook, 0o755)
        return hook

    def answer(self, prompt, text):
        """Types |text| at the question |prompt| (its line breaks by
        Alt-Enter) and presses Enter."""
        t = self.tmux
        t.wait_text(prompt)
        for i, line in enumerate(text.split("\n")):
            if i:
                t.bytes(ALT_ENTER)
            if line:
                t.type(line)
        t.keys("Enter")

    def answer_all(self, answers=ANSWERS):
        for prompt, text in zip(PROMPTS, answers):
            self.answer(prompt, text)

    def assertNoMenu(self):
        screen = self.tmux.screen()
        self.assertNotIn(MENU_FIRST_ROW, screen)
        self.assertNotIn(TYPE_PROMPT.strip(), screen)


class RefusedBeforeTheFirstQuestionTest(NothingLostCase):
    def refused(self, cwd, args=(), env=None):
        """tijiao at a terminal in |cwd|: its status and its screen."""
        self.repo = cwd
        self.start(args=args, env=env)
        status = self.wait_status()
        self.assertNoMenu()
        self.assertModesRestored()
        return status, self.tmux.screen()

    def git_says(self, cwd, *args, env=None):
        run = subprocess.run(["git", *args], cwd=cwd, env=dict(self.env, **(env or {})),
                             capture_output=True)
        return run.returncode, run.stderr.decode().strip()

    def test_where_git_commit_would_refuse(self):
        outside = self.mkdir("outside")
        bare = self.mkdir("bare.git")
        subprocess.run(["git", "init", "-q", "--bare", bare], check=True, env=self.env)
        inside_git_dir = os.path.join(self.repo, ".git")
        for where, cwd in (("outside a repository", outside), ("a bare repository", bare),
                           ("inside .git", inside_git_dir)):
            with self.subTest(where=where):
                want_status, want_text = self.git_says(cwd, "commit", "-F", "/dev/null")
                self.assertEqual(want_status, 128)
                status, screen = self.refused(cwd)
                self.assertEqual(status, want_status)
                self.assertIn(want_text, screen.replace("\n", ""))

    def test_amend_with_no_commit_yet(self):
        want_status, want_text = self.git_says(self.repo, "commit", "--amend", "-F", "/dev/null")
        self.assertEqual((want_status, want_text), (128, "fatal: You have nothing to amend."))
        status, screen = self.refused(self.repo, args=["-amend"])
        self.assertEqual(status, 128)
        self.assertIn(want_text, screen)

    def test_a_trace_on_gits_standard_error_is_not_its_answer(self):
        # GIT_TRACE=1: git traces every run on its standard error.
        status, screen = self.refused(self.repo, args=["-amend"], env={"GIT_TRACE": "1"})
        self.assertEqual(status, 128)
        self.assertIn("fatal: You have nothing to amend.", screen)

    def test_git_that_cannot_be_found(self):
        # The failure text is the one a pipe gets after the dialogue.
        piped = self.run_tijiao(env={"PATH": "/nonexistent"})
        self.assertEqual(piped.returncode, 1)
        said = piped.stdout.decode().rstrip("\n").rsplit("\n", 1)[-1]
        self.assertIn("git", said)
        status, screen = self.refused(self.repo, env={"PATH": "/nonexistent"})
        self.assertEqual(status, 1)
        self.assertIn(said, screen)

    def test_a_work_tree_given_by_git_dir_and_git_work_tree_is_one(self):
        # As git takes them: from anywhere, GIT_DIR and GIT_WORK_TREE make
        # the commit.
        self.stage()
        outside = self.mkdir("outside")
        env = {"GIT_DIR": os.path.join(self.repo, ".git"), "GIT_WORK_TREE": self.repo}
        repo = self.repo
        self.repo = outside
        t = self.start(env=env)
        self.repo = repo
        t.wait_text(TYPE_PROMPT)
        self.answer_all(["feat", "s", "t", "", "", ""])
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n")


class AskedBesideTheFirstPromptTest(NothingLostCase):
    """git is asked about the repository beside the first prompt: the menu
    does not wait for its answer, and no key is taken for an answer before
    git has said yes. git is held back by a stand-in that waits for the
    test's go before real git answers."""

    def held_git(self):
        self.log_of_git = self.fake_git(hold_rev_parse=1)

    def go(self):
        open(os.path.join(self.log_of_git, "go"), "w").close()

    def test_the_menu_comes_before_git_answers_and_keys_wait_for_its_yes(self):
        self.held_git()
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        self.assertIn(MENU_FIRST_ROW, t.screen())
        # git is asked (its stand-in, a Python program, takes a moment to
        # say so), and cannot have answered without the go.
        deadline = time.monotonic() + 30
        while self.logged(self.log_of_git, "rev_parse") is None:
            self.assertLess(time.monotonic(), deadline, "git was not asked")
            time.sleep(0.02)
        # A whole answer typed meanwhile is kept, unused, until git's yes.
        t.type("1")
        t.keys("Enter")
        time.sleep(0.5)
        self.assertNotIn(SCOPE_PROMPT.strip(), t.screen())
        self.go()
        for prompt, text in zip(PROMPTS[1:], ["s", "t", "", "", ""]):
            self.answer(prompt, text)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.logged(self.log_of_git, "message").rstrip(b"\n"), b"feat(s): t")

    def test_a_refusal_after_keys_were_typed_drops_them_and_is_gits(self):
        outside = self.mkdir("outside")
        want_status, want_text = RefusedBeforeTheFirstQuestionTest.git_says(
            self, outside, "commit", "-F", "/dev/null")
        self.assertEqual(want_status, 128)
        self.held_git()
        self.repo = outside
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        t.type("1")
        t.keys("Enter")
        t.type("s")
        time.sleep(0.5)  # read by now, and held
        self.go()
        self.assertEqual(self.wait_status(), want_status)
        screen = t.screen()
        self.assertIn(want_text, screen.replace("\n", ""))
        # The menu and the prompt taken back, and no key taken as an answer:
        # no other question, no commit.
        self.assertNoMenu()
        self.assertNotIn(SCOPE_PROMPT.strip(), screen)
        self.assertIsNone(self.logged(self.log_of_git, "argv"), "git commit was run")
        self.assertModesRestored()


class KeptMessageTest(NothingLostCase):
    def refuse_once(self):
        """A dialogue at the terminal whose commit the pre-commit hook
        refuses."""
        hook = self.failing_pre_commit()
        t = self.start()
        self.answer_all()
        self.assertEqual(self.wait_status(), 1, t.screen())
        self.assertModesRestored()
        os.remove(hook)
        return t

    def test_kept_byte_for_byte_said_where_then_recalled_and_committed(self):
        t = self.refuse_once()
        self.assertEqual(self.kept(), MESSAGE)
        info = os.lstat(self.kept_path())
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertTmpEmpty()
        # One line after git's output: where it is, and the command.
        screen = "\n".join(self.lines())
        self.assertIn("lint: 2 problems", screen)
        hint = TEXTS["kKeptMessageAt"] + self.kept_path() + TEXTS["kKeptMessageCommitBy"]
        self.assertIn(hint + "git commit --cleanup=whitespace -F " + self.kept_path(), screen)
        self.assertLess(screen.index("lint: 2 problems"), screen.index(hint))
        # The command works as printed.
        self.assertEqual(subprocess.run(["git", "commit", "--dry-run", "--cleanup=whitespace",
                                         "-F", self.kept_path()],
                                        cwd=self.repo, env=self.env,
                                        capture_output=True).returncode, 0)

        # The next run says so before the menu, and Up at each question
        # shows that question's kept answer; Enter on them all commits it.
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        offer = TEXTS["kRecallOffered"] + self.kept_path() + TEXTS["kRecallOfferedEnd"].strip()
        # The prompt does not wait for git to name the git directory: the
        # offer comes a moment later, put above the menu.
        t.wait_for(lambda screen: offer in self.lines(), "the offer %r" % offer)
        lines = self.lines()
        menu = next(i for i, line in enumerate(lines) if line.startswith(MENU_FIRST_ROW))
        self.assertEqual(lines.index(offer), menu - 1)
        for prompt, text in zip(PROMPTS, ANSWERS):
            with self.subTest(prompt=prompt):
                t.wait_text(prompt)
                t.keys("Up")
                self.assertRowsShown(prompt + text.split("\n")[0])
                t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), MESSAGE + "\n")
        self.assertNothingKept()
        self.assertTmpEmpty()

    def test_control_characters_of_a_kept_message_are_not_recalled(self):
        # Kept by an older tijiao (under the one name it used), or written
        # by hand: Up brought the NUL that made git refuse it back into the
        # line, every time.
        with open(os.path.join(self.repo, ".git", KEPT_NAME), "wb") as f:
            f.write("fix(解析器): 处理\x1b[31m空输入\x00\n\nCloses fix #7\x08".encode())
        t = self.start()
        t.wait_text(TEXTS["kRecallControlsDropped"])
        for prompt, text in zip(PROMPTS, ["fix", "解析器", "处理[31m空输入", "", "", "#7"]):
            with self.subTest(prompt=prompt):
                t.wait_text(prompt)
                t.keys("Up")
                if text:
                    self.assertRowsShown(prompt + text)
                t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "fix(解析器): 处理[31m空输入\n\nCloses fix #7\n")

    def test_in_line_mode_the_kept_line_promises_no_recall(self):
        # TERM=dumb: plain lines, where no Up recalls anything, so the line
        # after the refusal says where the message is and how to commit it,
        # and nothing of Up.
        self.failing_pre_commit()
        t = self.start(env={"TERM": "dumb"})
        for prompt, text in ((TYPE_PROMPT, "1"), (SCOPE_PROMPT, "s"), (SUBJECT_PROMPT, "t"),
                             (BODY_PROMPT, ""), (BREAKING_PROMPT, ""), (CLOSES_PROMPT, "")):
            t.wait_text(prompt)
            t.type(text)
            t.keys("Enter")
        self.assertEqual(self.wait_status(), 1, t.screen())
        screen = "\n".join(self.lines())
        path = self.kept_path()
        hint = (TEXTS["kKeptMessageAt"] + path + TEXTS["kKeptMessageCommitBy"]
                + "git commit --cleanup=whitespace -F " + path)
        self.assertIn(hint + TEXTS["kKeptMessageEndNoRecall"].rstrip("\n"), screen)
        self.assertNotIn("↑", screen)
        self.assertEqual(self.kept(), "feat(s): t\n\n")

    def test_kept_with_a_trace_on_gits_standard_error(self):
        self.env["GIT_TRACE"] = "1"
        self.refuse_once()
        self.assertEqual(self.kept(), MESSAGE)
        self.assertIn(TEXTS["kKeptMessageAt"] + self.kept_path(), "\n".join(self.lines()))

    def test_kept_when_git_is_killed_and_not_removed_by_an_unrelated_commit(self):
        # A stand-in git killed by a signal (it hands the rev-parse before
        # the menu to the real one).
        self.stage()
        self.fake_git(signal=9)
        t = self.start()
        self.answer_all()
        self.assertEqual(self.wait_status(), 1, t.screen())
        self.assertEqual(self.kept(), MESSAGE)
        self.assertIn("killed by signal 9", "\n".join(self.lines()))
        self.assertIn("git commit --cleanup=whitespace -F " + self.kept_path(),
                      "\n".join(self.lines()))
        self.assertTmpEmpty()
        # A commit that goes through with other answers holds none of it:
        # it stays to be recalled.
        kept = self.kept_path()
        for name in ("FAKE_GIT_SIGNAL", "FAKE_GIT_LOG", "FAKE_GIT_SCRIPT"):
            del self.env[name]
        self.env["PATH"] = self.env["PATH"].split(":", 1)[1]
        t = self.start()
        self.answer_all(["feat", "s", "t", "", "", ""])
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(s): t\n")
        self.assertEqual(self.kept_path(), kept)

    def test_a_link_planted_at_its_name_is_not_followed(self):
        target = os.path.join(self.root, "elsewhere")
        with open(target, "w") as f:
            f.write("untouched\n")
        # At the name an earlier tijiao kept its one message under.
        planted = os.path.join(self.repo, ".git", KEPT_NAME)
        os.symlink(target, planted)
        self.refuse_once()
        with open(target) as f:
            self.assertEqual(f.read(), "untouched\n")
        self.assertTrue(os.path.islink(planted))
        self.assertFalse(os.path.islink(self.kept_path()))
        self.assertEqual(self.kept(), MESSAGE)

    def test_kept_in_a_worktrees_own_git_directory(self):
        self.git("commit", "-q", "--allow-empty", "-m", "start")
        worktree = os.path.join(self.root, "wt")
        self.git("worktree", "add", "-q", worktree)
        git_dir = subprocess.run(["git", "rev-parse", "--absolute-git-dir"], cwd=worktree,
                                 env=self.env, capture_output=True, check=True
                                 ).stdout.decode().strip()
        self.assertNotEqual(git_dir, os.path.join(self.repo, ".git"))
        self.failing_pre_commit()  # hooks are shared
        repo, self.repo = self.repo, worktree
        t = self.start()
        self.answer_all()
        self.assertEqual(self.wait_status(), 1, t.screen())
        self.assertEqual(self.kept(self.kept_path(git_dir)), MESSAGE)
        self.assertNothingKept(os.path.join(repo, ".git"))

    def test_a_kept_file_not_in_the_layout_offers_nothing(self):
        with open(os.path.join(self.repo, ".git", KEPT_NAME + "-20260101-000000-000000000"),
                  "w") as f:
            f.write("just some notes\n")
        t = self.start()
        t.wait_text(TYPE_PROMPT)
        self.assertNotIn(TEXTS["kRecallOffered"].strip(), t.screen())
        t.keys("Up")
        t.type("x")
        self.assertRowsShown(TYPE_PROMPT + "x")
        # The keys were taken once git had answered: no offer came with it.
        self.assertNotIn(TEXTS["kRecallOffered"].strip(), t.screen())

    def test_a_pipe_keeps_and_recalls_nothing(self):
        self.stage()
        self.failing_pre_commit()
        answers = "\n".join(["2", "s", "t", "", "", ""]) + "\n"
        run = self.run_tijiao(input=answers)
        self.assertEqual(run.returncode, 1)
        self.assertNotIn(TEXTS["kKeptMessageAt"].strip(), run.stdout.decode())
        self.assertEqual([n for n in os.listdir(os.path.join(self.repo, ".git"))
                          if n.startswith("TIJIAO")], [])
        # A kept message from a terminal run is not offered on a pipe.
        with open(os.path.join(self.repo, ".git", KEPT_NAME), "w") as f:
            f.write(MESSAGE)
        run = self.run_tijiao(input=answers)
        self.assertNotIn(TEXTS["kRecallOffered"].strip(), run.stdout.decode())


def fill(path):
    """Writes zeros into |path| until its file system has no room left."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        size = 1 << 16
        while size:
            try:
                os.write(fd, b"\0" * size)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                size //= 2
    finally:
        os.close(fd)


class KeptWhereItCanBeTest(NothingLostCase):
    """The git directory cannot take the message (its disk full, or it
    turned read-only during the dialogue): the message goes to the state
    directory, or failing that is shown whole between two marker lines. The
    repository is on a 2 MiB tmpfs of its own."""

    def repo_on_tmpfs(self):
        mnt = self.mkdir("mnt")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", mnt],
                                 capture_output=True)
        require(self, mounted.returncode == 0, "mount -t tmpfs (as root)", "mount")
        self.addCleanup(subprocess.run, ["umount", "-l", mnt], capture_output=True)
        self.addCleanup(lambda: getattr(self, "tmux", None) and self.tmux.kill())
        self.repo = os.path.join(mnt, "repo")
        os.mkdir(self.repo)
        self.git("init", "-q", "-b", "main")
        self.git("config", "user.name", "Test User")
        self.git("config", "user.email", "test@example.com")
        self.failing_pre_commit()
        return mnt

    def refused_after(self, spoil):
        """A dialogue whose last answer comes once |spoil| has run, its
        commit refused."""
        t = self.start()
        for prompt, text in zip(PROMPTS[:5], ANSWERS[:5]):
            self.answer(prompt, text)
        t.wait_text(CLOSES_PROMPT)
        spoil()
        self.answer(CLOSES_PROMPT, ANSWERS[5])
        self.assertNotEqual(self.wait_status(), 0, t.screen())
        self.assertModesRestored()
        self.assertTmpEmpty()
        return "\n".join(self.lines())

    def state_files(self, state):
        where = os.path.join(state, "tijiao")
        if not os.path.isdir(where):
            return []
        return sorted(os.path.join(where, n) for n in os.listdir(where))

    def test_the_state_directory_when_the_git_directory_cannot_take_it(self):
        for spoiled, reason in (("disk full", "No space left on device"),
                                ("read-only", "Read-only file system")):
            with self.subTest(spoiled=spoiled):
                mnt = self.repo_on_tmpfs()
                state = self.mkdir("state-" + spoiled.replace(" ", "-"))
                self.env["XDG_STATE_HOME"] = state
                if spoiled == "disk full":
                    spoil = lambda: fill(os.path.join(mnt, "filler"))
                else:
                    spoil = lambda: subprocess.run(["mount", "-o", "remount,ro", mnt], check=True)
                screen = self.refused_after(spoil)
                kept = self.state_files(state)
                self.assertEqual(len(kept), 1, kept)
                self.assertTrue(os.path.basename(kept[0]).startswith("repo-"), kept)
                self.assertEqual(self.kept(kept[0]), MESSAGE)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(kept[0])).st_mode), 0o700)
                self.assertNothingKept()  # nothing half written is left there
                said = (TEXTS["kKeptNotInGitDir"].strip())
                self.assertIn(said, screen)
                self.assertIn(reason, screen)
                self.assertIn(TEXTS["kKeptInStateDir"] + kept[0] + TEXTS["kKeptMessageCommitBy"]
                              + "git commit --cleanup=whitespace -F " + kept[0], screen)

                # Found again by the next run, recalled, committed: then gone.
                if spoiled == "disk full":
                    os.remove(os.path.join(mnt, "filler"))
                else:
                    subprocess.run(["mount", "-o", "remount,rw", mnt], check=True)
                os.remove(os.path.join(self.repo, ".git", "hooks", "pre-commit"))
                t = self.start()
                offer = TEXTS["kRecallOffered"] + kept[0]
                t.wait_for(lambda screen: any(offer in line for line in self.lines()), offer)
                for prompt in PROMPTS:
                    t.wait_text(prompt)
                    t.keys("Up", "Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertEqual(self.head_message(), MESSAGE + "\n")
                self.assertEqual(self.state_files(state), [])
                self.tmux.kill()
                self.tmux = None
                subprocess.run(["umount", "-l", mnt], check=True)

    def test_shown_whole_when_nothing_can_take_it(self):
        mnt = self.repo_on_tmpfs()
        # The state directory on the same file system, turned read-only.
        self.env["XDG_STATE_HOME"] = os.path.join(mnt, "state")
        screen = self.refused_after(
            lambda: subprocess.run(["mount", "-o", "remount,ro", mnt], check=True))
        lines = screen.split("\n")
        said = [line for line in lines if line.startswith(TEXTS["kKeptNowhere"].strip())]
        self.assertEqual(len(said), 1, screen)
        self.assertIn("Read-only file system", said[0])
        begin = lines.index(TEXTS["kKeptNowhereBegin"].strip())
        end = lines.index(TEXTS["kKeptNowhereFinish"].strip())
        self.assertEqual("\n".join(lines[begin + 1:end]), MESSAGE)
        self.assertLess(lines.index(said[0]), begin)
        self.assertFalse(os.path.exists(os.path.join(mnt, "state")))
        self.assertNothingKept()


class CommittedThenInterruptedTest(NothingLostCase):
    """git is interrupted once the commit exists (a slow post-commit hook):
    the run says the commit was made, and keeps nothing."""

    def test_a_signal_during_a_slow_post_commit_hook(self):
        marks = self.mkdir("marks")
        hook = os.path.join(self.repo, ".git", "hooks", "post-commit")
        with open(hook, "w") as f:
            # It says who tijiao is (git's parent), then waits a long time.
            f.write("#!/bin/sh\nsed -n 's/^PPid:[[:space:]]*//p' /proc/$PPID/status > %s/tijiao\n"
                    "touch %s/running\ni=0\n"
                    "while [ $i -lt 300 ] && [ ! -e %s/stop ]; do sleep 0.1; i=$((i+1)); done\n"
                    % (marks, marks, marks))
        os.chmod(hook, 0o755)
        self.addCleanup(lambda: open(os.path.join(marks, "stop"), "w").close())
        for how, status in (("Ctrl-C", 130), ("SIGTERM", 143)):
            with self.subTest(how=how):
                for name in ("running", "tijiao"):
                    if os.path.exists(os.path.join(marks, name)):
                        os.remove(os.path.join(marks, name))
                self.stage(name=how)
                t = self.start(trap_signals=True)
                self.answer_all()
                deadline = time.monotonic() + 30
                while not os.path.exists(os.path.join(marks, "running")):
                    self.assertLess(time.monotonic(), deadline, t.screen())
                    time.sleep(0.02)
                if how == "Ctrl-C":
                    t.keys("C-c")
                else:
                    with open(os.path.join(marks, "tijiao")) as f:
                        os.kill(int(f.read()), signal.SIGTERM)
                self.assertEqual(self.wait_status(), status, t.screen())
                screen = "\n".join(self.lines())
                head = self.git("rev-parse", "HEAD").strip()
                self.assertIn(TEXTS["kCommittedThenInterrupted"] + head[:12]
                              + TEXTS["kCommittedThenInterruptedEnd"].strip(), screen)
                self.assertNotIn(TEXTS["kKeptMessageAt"].strip(), screen)
                self.assertEqual(self.head_message(), MESSAGE + "\n")
                self.assertNothingKept()
                self.assertTmpEmpty()


class HowItWasMadeTest(NothingLostCase):
    """A kept message remembers -amend and -S: the hint repeats them, the
    next run says an amendment was kept, and -amend recalls it too. Several
    kept messages are all recalled, the newest first, each forgotten only
    once a commit holds it."""

    # A body line that begins with "#": git would strip it as a comment if
    # the hint let it.
    HASH_ANSWERS = ["fix", "解析器", "处理空输入", "第一行\n# 第二行", "", ""]
    HASH_MESSAGE = "fix(解析器): 处理空输入\n\n第一行\n# 第二行\n\n"

    def refused(self, args, answers):
        hook = self.failing_pre_commit()
        t = self.start(args=args)
        if "-amend" in args:  # lines filled from HEAD: cleared first
            for prompt, text in zip(PROMPTS, answers):
                t.wait_text(prompt)
                t.keys("C-u")
                self.answer(prompt, text)
        else:
            self.answer_all(answers)
        self.assertEqual(self.wait_status(), 1, t.screen())
        os.remove(hook)
        screen = "\n".join(self.lines())
        hint = TEXTS["kKeptMessageAt"] + self.kept_paths()[0] + TEXTS["kKeptMessageCommitBy"]
        line = next(line for line in screen.split("\n") if line.startswith(hint))
        return line[len(hint):line.index(TEXTS["kKeptMessageEnd"].split(",")[0])]

    def signing_key(self):
        require(self, shutil.which("ssh-keygen"), "ssh-keygen", "openssh-client")
        key = os.path.join(self.root, "signing_key")
        made = subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key],
                              env=self.env, capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.git("config", "gpg.format", "ssh")
        self.git("config", "user.signingkey", key)

    # ssh-keygen cannot make a key under the old-kernel launcher: see
    # test_commit's signing test.
    @unittest.skipIf(OLD_KERNEL,
                     documented("ssh-keygen's OpenSSL refuses to seed without getrandom here"))
    def test_the_hints_command_amends_and_signs_as_asked(self):
        self.signing_key()
        self.stage()
        self.git("commit", "-q", "-m", "feat(a): first")
        for args, flags in ((["-amend"], "--amend "), (["-S"], "-S "),
                            (["-amend", "-S"], "--amend -S ")):
            with self.subTest(args=args):
                self.stage(name="file" + "".join(args))
                count = int(self.git("rev-list", "--count", "HEAD"))
                command = self.refused(args, self.HASH_ANSWERS)
                self.assertEqual(command, "git commit %s--cleanup=whitespace -F %s"
                                 % (flags, self.kept_path()))
                self.assertEqual(self.kept(), self.HASH_MESSAGE)
                kept = self.kept_path()
                ran = subprocess.run(command, shell=True, cwd=self.repo, env=self.env,
                                     capture_output=True)
                self.assertEqual(ran.returncode, 0, ran.stderr)
                self.assertEqual(self.head_message(), "fix(解析器): 处理空输入\n\n第一行\n# 第二行\n")
                self.assertEqual(int(self.git("rev-list", "--count", "HEAD")),
                                 count if "-amend" in args else count + 1)
                signed = "-----BEGIN SSH SIGNATURE-----" in self.git("cat-file", "commit", "HEAD")
                self.assertEqual(signed, "-S" in args)
                os.remove(kept)
                if os.path.exists(kept + ".how"):
                    os.remove(kept + ".how")

    def test_a_kept_amendment_is_said_so_and_recalled_by_amend(self):
        self.stage()
        self.git("commit", "-q", "-m", "feat(a): first")
        self.stage(name="more")
        self.refused(["-amend"], ANSWERS)
        with open(self.kept_path() + ".how") as f:
            self.assertEqual(f.read(), "amend\n")
        # Without -amend: said to be an amendment.
        t = self.start()
        offer = (TEXTS["kRecallOffered"] + self.kept_path() + TEXTS["kRecallWasAmend"]
                 + TEXTS["kRecallOfferedEnd"].strip())
        t.wait_for(lambda screen: offer in self.lines(), offer)
        t.keys("C-d")  # the input ends: nothing committed
        self.assertEqual(self.wait_status(), 1)
        # With -amend: each line starts from HEAD, and Up brings the kept
        # answer; the amendment holds it, so it goes.
        t = self.start(args=["-amend"])
        t.wait_for(lambda screen: offer in self.lines(), offer)
        for prompt in PROMPTS:
            t.wait_text(prompt)
            t.keys("Up", "Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), MESSAGE + "\n")
        self.assertEqual(self.git("rev-list", "--count", "HEAD"), "1\n")
        self.assertNothingKept()

    def test_two_refusals_and_an_unrelated_commit_are_all_recalled(self):
        first = ["fix", "a", "first", "", "", ""]
        second = ["docs", "b", "second", "", "", ""]
        self.refused([], first)
        self.refused([], second)
        t = self.start()
        self.answer_all(["feat", "c", "unrelated", "", "", ""])
        self.assertEqual(self.wait_status(), 0, t.screen())
        newest, oldest = self.kept_paths()
        self.assertEqual(self.kept(newest), "docs(b): second\n\n")
        self.assertEqual(self.kept(oldest), "fix(a): first\n\n")
        # Both offered, the newest first; the older one taken and committed.
        self.stage(name="another")
        t = self.start()
        offer = (TEXTS["kRecallOfferedSeveral"] + "2" + TEXTS["kRecallOfferedSeveralNewest"]
                 + newest + TEXTS["kRecallOfferedSeveralEnd"].strip())
        t.wait_for(lambda screen: offer in self.lines(), offer)
        for prompt, newer, older in zip(PROMPTS[:3], second, first):
            t.wait_text(prompt)
            t.keys("Up")
            self.assertRowsShown(prompt + newer)
            t.keys("Up")
            self.assertRowsShown(prompt + older)
            t.keys("Enter")
        for prompt in PROMPTS[3:]:
            self.answer(prompt, "")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "fix(a): first\n")
        self.assertEqual(self.kept_paths(), [newest])


class AmendFromHeadTest(NothingLostCase):
    def commit_head(self, message):
        self.stage()
        path = os.path.join(self.root, "head_message")
        with open(path, "w") as f:
            f.write(message)
        self.git("commit", "-q", "-F", path)
        return self.head_message()

    def test_enter_on_every_filled_line_gives_heads_message(self):
        before = self.commit_head(MESSAGE)
        t = self.start(args=["-amend"])
        for prompt, text in zip(PROMPTS, ANSWERS):
            with self.subTest(prompt=prompt):
                t.wait_text(prompt)
                self.assertRowsShown(prompt + text.split("\n")[0])
                t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), before)
        self.assertEqual(self.git("rev-list", "--count", "HEAD"), "1\n")

    def test_one_word_of_the_subject_changed_and_an_optional_answer_cleared(self):
        before = self.commit_head("feat(cli): handle empty input\n\nwhy\n\nCloses fix #3")
        t = self.start(args=["-amend"])
        for prompt, keys in ((TYPE_PROMPT, []), (SCOPE_PROMPT, []),
                             (SUBJECT_PROMPT, ["BSpace"] * len("input")),
                             (BODY_PROMPT, ["C-u"]), (BREAKING_PROMPT, []), (CLOSES_PROMPT, [])):
            t.wait_text(prompt)
            if keys:
                t.keys(*keys)
            if prompt == SUBJECT_PROMPT:
                t.type("answers")
            t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(before, "feat(cli): handle empty input\n\nwhy\n\nCloses fix #3\n")
        self.assertEqual(self.head_message(), "feat(cli): handle empty answers\n\nCloses fix #3\n")

    def test_heads_message_is_read_beside_the_repository_check(self):
        # Each read is slow to begin: one after the other, the second would
        # begin only once the first had ended.
        self.commit_head(MESSAGE)
        log = self.fake_git(slow_reads=0.5)
        t = self.start(args=["-amend"])
        t.wait_text(TYPE_PROMPT)
        self.assertRowsShown(TYPE_PROMPT + ANSWERS[0])
        with open(os.path.join(log, "reads")) as f:
            began = dict(line.split() for line in f)
        self.assertEqual(sorted(began), ["rev-list", "rev-parse"])
        self.assertLess(abs(float(began["rev-list"]) - float(began["rev-parse"])), 0.4)

    def test_trailers_after_the_footer_stay_trailers(self):
        # What `git commit -s` and `git interpret-trailers` leave: no question
        # shows them (Ctrl-U at the issues line deleted a sign-off), they go
        # back as they were, and a line says so.
        header = "fix(解析器): 处理空输入\n\n"
        trailers = "Signed-off-by: A U Thor <a@example.com>\nCo-authored-by: 合作者 <b@example.com>"
        # Stored; the issues line shown; stored after Ctrl-U and "#8" there.
        cases = [
            (header + "Closes fix #7\n" + trailers, "#7", header + "Closes fix #8\n" + trailers),
            (header + "Closes fix #7\n\n" + trailers, "#7", header + "Closes fix #8\n\n" + trailers),
            (header + trailers, "", header + "Closes fix #8\n\n" + trailers),
        ]
        for stored, closes, changed in cases:
            with self.subTest(stored=stored):
                self.commit_head(stored)
                for typed, want in ((None, stored), ("#8", changed)):
                    t = self.start(args=["-amend"])
                    t.wait_text(TEXTS["kTrailersKept"] + "Signed-off-by, Co-authored-by")
                    for prompt in PROMPTS[:-1]:
                        t.wait_text(prompt)
                        t.keys("Enter")
                    t.wait_text(CLOSES_PROMPT)
                    self.assertRowsShown(CLOSES_PROMPT + closes)
                    self.assertNotIn("Signed-off-by", t.screen().split(CLOSES_PROMPT)[-1])
                    if typed:
                        t.keys("C-u")
                        t.type(typed)
                    t.keys("Enter")
                    self.assertEqual(self.wait_status(), 0, t.screen())
                    self.assertEqual(self.head_message(), want + "\n")
                    stored = want
                self.assertEqual(self.git("rev-list", "--count", "HEAD"), "1\n")
                self.git("update-ref", "-d", "HEAD")

    def commit_head_in(self, encoding, message, stored_as):
        """A HEAD made as git makes one with i18n.commitEncoding=|encoding|:
        the message's bytes in |stored_as|, the header naming |encoding|."""
        self.stage()
        self.git("config", "i18n.commitEncoding", encoding)
        path = os.path.join(self.root, "head_message")
        with open(path, "wb") as f:
            f.write(message.encode(stored_as))
        self.git("commit", "-q", "-F", path)
        commit = subprocess.run(["git", "cat-file", "commit", "HEAD"], cwd=self.repo, env=self.env,
                                check=True, capture_output=True).stdout
        self.assertIn(b"\nencoding %s\n" % encoding.encode(), commit)

    def test_a_head_stored_in_gbk_is_shown_and_committed_as_its_text(self):
        # Read raw, its lines showed marks, and Enter on each committed them.
        self.commit_head_in("GBK", MESSAGE, "gbk")
        t = self.start(args=["-amend"])
        for prompt, text in zip(PROMPTS, ANSWERS):
            with self.subTest(prompt=prompt):
                t.wait_text(prompt)
                self.assertRowsShown(prompt + text.split("\n")[0])
                t.keys("Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.git("rev-list", "--count", "HEAD"), "1\n")
        # The same text for every reader: stored as UTF-8 (no header, so git
        # converts it to any output encoding), not UTF-8 bytes labelled GBK.
        self.assertEqual(self.git("log", "-1", "--encoding=UTF-8", "--format=%B"), MESSAGE + "\n\n")
        self.assertNotIn("\nencoding ", self.git("cat-file", "commit", "HEAD").split("\n\n")[0])
        # A reader of that repository (its output encoding GBK) reads it too.
        shown = subprocess.run(["git", "log", "-1", "--format=%s"], cwd=self.repo, env=self.env,
                               check=True, capture_output=True).stdout
        self.assertEqual(shown.decode("gbk"), "fix(解析器): 处理空输入\n")

    def test_a_head_git_cannot_convert_fills_nothing_and_says_why(self):
        # An encoding iconv does not know: git hands out the stored bytes.
        self.commit_head_in("x-no-such-encoding", MESSAGE, "gbk")
        t = self.start(args=["-amend"])
        t.wait_text(TEXTS["kHeadNotUtf8"].strip())
        self.assertIn(TEXTS["kHeadNotUtf8"] + "x-no-such-encoding" + TEXTS["kHeadNotUtf8End"].rstrip("\n"),
                      "\n".join(self.lines()))
        t.wait_text(TYPE_PROMPT)
        t.type("7")
        self.assertRowsShown(TYPE_PROMPT + "7")

    def test_a_head_message_not_in_the_layout_fills_nothing(self):
        self.commit_head("Initial import\n\nof everything")
        t = self.start(args=["-amend"])
        t.wait_text(TYPE_PROMPT)
        t.type("7")
        self.assertRowsShown(TYPE_PROMPT + "7")
        t.keys("Enter")
        t.wait_text(SCOPE_PROMPT)
        t.type("s")
        self.assertRowsShown(SCOPE_PROMPT + "s")


class AltEnterTest(NothingLostCase):
    def test_a_line_break_in_the_body_and_none_in_the_header(self):
        t = self.start()
        self.answer(TYPE_PROMPT, "feat")
        t.wait_text(SCOPE_PROMPT)
        t.type("a")
        t.bytes(ALT_ENTER)
        t.type("b")
        self.assertRowsShown(SCOPE_PROMPT + "ab")
        t.keys("Enter")
        self.answer(SUBJECT_PROMPT, "t")
        self.answer(BODY_PROMPT, "line one\nline two")
        self.answer(BREAKING_PROMPT, "")
        self.answer(CLOSES_PROMPT, "")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.head_message(), "feat(ab): t\n\nline one\nline two\n")
