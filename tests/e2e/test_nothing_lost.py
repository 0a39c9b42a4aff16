"""Nothing typed is wasted at a terminal: a commit that cannot happen is
refused before the first question; a message git refuses is kept in the git
directory and offered again at the next dialogue there; an amendment starts
from the answers of the commit it amends; Alt-Enter breaks a line in the
answers that may hold one. On a pipe none of this happens."""

import os
import shlex
import shutil
import stat
import subprocess
import time
import types

from harness import (BIN, BODY_PROMPT, BREAKING_PROMPT, CLOSES_PROMPT, MENU, SCOPE_PROMPT,
                     SUBJECT_PROMPT, TYPE_PROMPT)
from dialogue_texts import TEXTS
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
    def start(self, args=(), env=None):
        """tijiao in a tmux pane, a run of its own after any earlier one in
        the same test; the shell stays on after it, so that its last screen
        can still be read."""
        if getattr(self, "tmux", None):
            self.tmux.kill()
        shutil.rmtree(os.path.join(self.root, "termlog"), ignore_errors=True)
        if "FAKE_GIT_LOG" not in self.env and os.path.isdir(os.path.join(self.repo, ".git")):
            self.stage()
        self.log = self.mkdir("termlog")
        prefix = ["env"] + ["%s=%s" % kv for kv in env.items()] if env else []
        command = wrapper(BIN, self.log, args, False, prefix) + "; exec sleep 600"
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

    def kept_path(self, git_dir=None):
        return os.path.join(git_dir or os.path.join(self.repo, ".git"), KEPT_NAME)

    def kept(self):
        with open(self.kept_path(), "rb") as f:
            return f.read().decode()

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
        self.assertIn(hint + self.kept_path(), screen)
        self.assertIn("git commit -e -F " + self.kept_path(), screen)
        self.assertLess(screen.index("lint: 2 problems"), screen.index(hint))
        # The command works as printed.
        self.assertEqual(subprocess.run(["git", "commit", "--dry-run", "-F", self.kept_path()],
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
        self.assertFalse(os.path.lexists(self.kept_path()))
        self.assertTmpEmpty()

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
        hint = TEXTS["kKeptMessageAt"] + self.kept_path() + TEXTS["kKeptMessageCommitBy"]
        self.assertIn(hint + self.kept_path() + TEXTS["kKeptMessageEndNoRecall"].rstrip("\n"),
                      screen)
        self.assertNotIn("↑", screen)
        self.assertEqual(self.kept(), "feat(s): t\n\n")

    def test_kept_with_a_trace_on_gits_standard_error(self):
        self.env["GIT_TRACE"] = "1"
        self.refuse_once()
        self.assertEqual(self.kept(), MESSAGE)
        self.assertIn(TEXTS["kKeptMessageAt"] + self.kept_path(), "\n".join(self.lines()))

    def test_kept_when_git_is_killed_and_removed_by_the_next_commit(self):
        # A stand-in git killed by a signal (it hands the rev-parse before
        # the menu to the real one).
        self.stage()
        self.fake_git(signal=9)
        t = self.start()
        self.answer_all()
        self.assertEqual(self.wait_status(), 1, t.screen())
        self.assertEqual(self.kept(), MESSAGE)
        self.assertIn("killed by signal 9", "\n".join(self.lines()))
        self.assertIn("git commit -e -F " + self.kept_path(), "\n".join(self.lines()))
        self.assertTmpEmpty()
        # A commit that goes through removes it, the answers typed anew.
        del self.env["FAKE_GIT_SIGNAL"]
        t = self.start()
        self.answer_all(["feat", "s", "t", "", "", ""])
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertFalse(os.path.lexists(self.kept_path()))

    def test_a_link_planted_at_its_name_is_not_followed(self):
        target = os.path.join(self.root, "elsewhere")
        with open(target, "w") as f:
            f.write("untouched\n")
        os.symlink(target, self.kept_path())
        self.refuse_once()
        with open(target) as f:
            self.assertEqual(f.read(), "untouched\n")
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
        with open(self.kept_path(git_dir), "rb") as f:
            self.assertEqual(f.read().decode(), MESSAGE)
        self.assertFalse(os.path.lexists(self.kept_path(os.path.join(repo, ".git"))))

    def test_a_kept_file_not_in_the_layout_offers_nothing(self):
        with open(self.kept_path(), "w") as f:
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
        with open(self.kept_path(), "w") as f:
            f.write(MESSAGE)
        run = self.run_tijiao(input=answers)
        self.assertNotIn(TEXTS["kRecallOffered"].strip(), run.stdout.decode())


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
        self.assertEqual(sorted(began), ["cat-file", "rev-parse"])
        self.assertLess(abs(float(began["cat-file"]) - float(began["rev-parse"])), 0.4)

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
