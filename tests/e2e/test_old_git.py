"""tijiao against the gits users have: 1.8.3.1 (CentOS 7), 2.17.0 (Ubuntu
18.04), 2.25.0 (the first whose `rev-parse --show-toplevel` fails without a
work tree), built by scripts/old-gits, and the system's git. Each case runs
once for each of them, that git first on PATH: the commit through a pipe
and at a terminal, the refusals before the first question, a refused
message kept, and both hooks."""

import os
import re
import shutil
import subprocess
import types
import unittest

from harness import (ANSWERS, ANSWERS_MESSAGE, BIN, DIALOGUE, SCOPE_PROMPT, TYPE_PROMPT,
                     ScratchTest, answer_at_terminal)
from dialogue_texts import TEXTS
from skips import documented, require
from test_nothing_lost import MESSAGE, PROMPTS, NothingLostCase
from tmux_screen import Tmux, WrapperLog, wrapper

CACHE = os.environ.get("TIJIAO_OLD_GIT_CACHE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"),
    "tijiao", "old-git")
OLD_VERSIONS = ["1.8.3.1", "2.17.0", "2.25.0"]
GITS = OLD_VERSIONS + ["system"]

# What git 2.39 says with unmerged paths (after a line for each), and so
# tijiao, whatever the git: it is tijiao that finds them out.
UNMERGED = ("error: Committing is not possible because you have unmerged files.\n"
            "hint: Fix them up in the work tree, and then use 'git add/rm <file>'\n"
            "hint: as appropriate to mark resolution and make a commit.\n"
            "fatal: Exiting because of an unresolved conflict.")
REJECTED = ("tijiao: commit message not in the layout type(scope): subject\n"
            "tijiao: 提交信息不合格式, 未提交\n")


class EachGit:
    """A mixin for cases that run once for each git, as subtests, each in a
    repository that git made (use_git)."""

    def setUp(self):
        super().setUp()
        self.system_path = self.env["PATH"]

    def use_git(self, version):
        """Puts |version| first on PATH, with its own exec path; False
        (the subtest skipped, or failed in CI) if it is not built."""
        self.env.pop("GIT_EXEC_PATH", None)
        self.env["PATH"] = self.system_path
        if version != "system":
            prefix = os.path.abspath(os.path.join(CACHE, version))
            git = os.path.join(prefix, "bin", "git")
            require(self, os.path.isfile(os.path.join(prefix, ".complete")) and
                    os.access(git, os.X_OK), "git %s (in %s)" % (version, prefix),
                    "scripts/old-gits")
            self.env["PATH"] = os.path.join(prefix, "bin") + ":" + self.system_path
            self.env["GIT_EXEC_PATH"] = os.path.join(prefix, "libexec", "git-core")
        said = subprocess.run(["git", "--version"], env=self.env, capture_output=True,
                              check=True).stdout.decode()
        if version != "system":
            self.assertEqual(said, "git version %s\n" % version)
        # A repository of its own, made by that git.
        self.repos = getattr(self, "repos", 0) + 1
        self.repo = self.mkdir("repo-%s-%d" % (version, self.repos))
        self.git("init", "-q")
        self.git("config", "user.name", "Test User")
        self.git("config", "user.email", "test@example.com")


    def git_says(self, cwd, *args):
        """git's own status and words (its output, then its errors) for
        |args| in |cwd|."""
        run = subprocess.run(["git", *args], cwd=cwd, env=self.env, capture_output=True)
        return run.returncode, (run.stdout + run.stderr).decode().strip()

    def first_commit(self):
        """One commit; returns the branch's name, which differs by version."""
        self.stage("f", "one\n")
        self.git("commit", "-q", "-m", "chore(init): first")
        return self.git("rev-parse", "--abbrev-ref", "HEAD").strip()

    def conflict(self, how):
        """A commit on a side branch and one on this branch that both
        change f, then |how| ("merge", "cherry-pick") brings the side one
        in, and stops on the conflict."""
        branch = self.first_commit()
        self.git("checkout", "-q", "-b", "side")
        self.stage("f", "side\n")
        self.git("commit", "-q", "-m", "fix(side): side")
        self.git("checkout", "-q", branch)
        self.stage("f", "this\n")
        self.git("commit", "-q", "-m", "fix(this): this")
        run = subprocess.run(["git", how, "side"], cwd=self.repo, env=self.env,
                             capture_output=True)
        self.assertNotEqual(run.returncode, 0, "no conflict")


class PipeTest(EachGit, ScratchTest):
    def test_a_scripted_commit(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.stage()
                run = self.run_tijiao(input=ANSWERS)
                self.assertEqual(run.returncode, 0, run.stdout.decode())
                self.assertTrue(run.stdout.decode().startswith(DIALOGUE), run.stdout.decode())
                self.assertIn("fix(parser): handle empty input", run.stdout.decode())
                self.assertEqual(self.head_message(), ANSWERS_MESSAGE.decode() + "\n")
                self.assertTmpEmpty()

    def test_the_commit_msg_hook_accepts_and_refuses(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                os.symlink(BIN, os.path.join(self.repo, ".git", "hooks", "commit-msg"))
                self.stage()
                code, said = self.git_says(self.repo, "commit", "-q", "-m", "feat(parser): accepted")
                self.assertEqual(code, 0, said)
                self.assertEqual(self.head_message(), "feat(parser): accepted\n")
                self.stage("second.txt")
                run = subprocess.run(["git", "commit", "-m", "Feat(parser): refused"], cwd=self.repo,
                                     env=self.env, capture_output=True)
                self.assertEqual(run.returncode, 1)
                report = run.stderr.decode()
                self.assertTrue(report.startswith(REJECTED + "  Feat(parser): refused\n"), report)
                # Where git left the message, absolute whatever path git gave.
                kept = re.search(r"^提交信息保存在 (\S+)$", report, re.M)
                self.assertIsNotNone(kept, report)
                with open(kept.group(1)) as f:
                    self.assertEqual(f.read(), "Feat(parser): refused\n")
                self.assertEqual(self.head_message(), "feat(parser): accepted\n")


class AtTerminalTest(EachGit, NothingLostCase):
    frozen = False  # a git directory nothing can be staged in

    def stage(self, *args, **kwargs):
        if not self.frozen:
            super().stage(*args, **kwargs)

    def refused(self, cwd, args=()):
        """tijiao at a terminal in |cwd|: its status and its screen, the
        lines a row wrapped onto joined again."""
        repo, self.repo = self.repo, cwd
        self.start(args=args)
        self.repo = repo
        status = self.wait_status()
        self.assertNoMenu()
        self.assertModesRestored()
        return status, "\n".join(self.lines())

    def test_refused_where_there_is_no_work_tree(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                outside = self.mkdir("outside-" + version)
                bare = os.path.join(self.root, "bare-%s.git" % version)
                subprocess.run(["git", "init", "-q", "--bare", bare], check=True, env=self.env,
                               capture_output=True)
                for where, cwd in (("outside a repository", outside), ("a bare repository", bare),
                                   ("inside .git", os.path.join(self.repo, ".git"))):
                    with self.subTest(where=where):
                        # git commit's own words, which differ by version.
                        want = self.git_says(cwd, "commit", "-F", "/dev/null")
                        self.assertEqual(want[0], 128)
                        self.assertTrue(want[1].startswith("fatal: "), want)
                        status, screen = self.refused(cwd)
                        self.assertEqual(status, 128)
                        self.assertIn(want[1], screen)
                        self.assertEqual([n for n in os.listdir(cwd)
                                          if n.startswith("TIJIAO_KEPT_MSG")], [])

    def test_refused_with_unmerged_paths(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.conflict("merge")
                want = self.git_says(self.repo, "commit", "-F", "/dev/null")
                self.assertEqual(want[0], 128)
                status, screen = self.refused(self.repo)
                self.assertEqual(status, 128)
                self.assertIn(UNMERGED, screen)
                self.assertRegex(screen, r"(?m)^U\s+f$")
                if version == "system":
                    self.assertIn(UNMERGED, want[1])

    def test_refused_with_unmerged_paths_a_stash_left(self):
        # No merge is under way; a git whose merges write AUTO_MERGE says
        # that one left conflicts.
        self.use_git("system")
        self.first_commit()
        self.stage("f", "stashed\n")
        self.git("stash", "-q")
        self.stage("f", "committed\n")
        self.git("commit", "-q", "-m", "fix(f): committed")
        run = subprocess.run(["git", "stash", "pop"], cwd=self.repo, env=self.env,
                             capture_output=True)
        self.assertNotEqual(run.returncode, 0, "no conflict")
        if not os.path.exists(os.path.join(self.repo, ".git", "AUTO_MERGE")):
            self.skipTest(documented("this git's merges do not write AUTO_MERGE"))
        status, screen = self.refused(self.repo)
        self.assertEqual(status, 128)
        self.assertIn(UNMERGED, screen)

    def test_amend_refused_in_a_merge_or_a_cherry_pick(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                for how in ("merge", "cherry-pick"):
                    with self.subTest(how=how):
                        self.use_git(version)
                        self.conflict(how)
                        want = self.git_says(self.repo, "commit", "--amend", "-F", "/dev/null")
                        self.assertEqual(want[0], 128)
                        self.assertIn("You are in the middle of a %s -- cannot amend." % how,
                                      want[1])
                        status, screen = self.refused(self.repo, args=["-amend"])
                        self.assertEqual(status, 128)
                        self.assertIn(want[1], screen)

    def test_refused_where_the_git_directory_cannot_be_written(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.first_commit()
                self.stage("second.txt")
                git_dir = os.path.join(self.repo, ".git")
                if os.getuid() == 0:
                    # Root writes anywhere, but not into an immutable directory.
                    require(self, shutil.which("chattr"), "chattr", "e2fsprogs")
                    if subprocess.run(["chattr", "+i", git_dir], capture_output=True).returncode:
                        self.skipTest(documented("this file system has no immutable attribute"))
                    self.addCleanup(subprocess.run, ["chattr", "-i", git_dir], capture_output=True)
                else:
                    os.chmod(git_dir, 0o555)
                    self.addCleanup(os.chmod, git_dir, 0o755)
                self.frozen = True
                try:
                    want = self.git_says(self.repo, "commit", "-m", "x")
                    self.assertEqual(want[0], 128)
                    self.assertIn("index.lock", want[1])
                    status, screen = self.refused(self.repo)
                    self.assertEqual(status, 128)
                    self.assertIn(want[1], screen)
                finally:
                    self.frozen = False

    def test_a_commit_and_a_refused_message_kept_and_announced(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                # Refused by the pre-commit hook: kept in the git directory, and said.
                hook = self.failing_pre_commit()
                t = self.start()
                self.answer_all()
                self.assertEqual(self.wait_status(), 1, t.screen())
                self.assertModesRestored()
                screen = "\n".join(self.lines())
                self.assertIn("lint: 2 problems", screen)
                self.assertIn(TEXTS["kKeptMessageAt"] + self.kept_path(), screen)
                self.assertIn("git commit --cleanup=whitespace -F " + self.kept_path(), screen)
                self.assertEqual(self.kept(), "fix(解析器): 处理空输入\n\n第一行\n第二行\n\n"
                                 "BREAKING CHANGE: 旧选项已删除\n\nCloses fix #7")
                # Offered at the next run, which commits, and then it is gone.
                os.remove(hook)
                t = self.start()
                t.wait_text(TYPE_PROMPT)
                t.wait_for(lambda screen: TEXTS["kRecallOffered"] + self.kept_path()
                           in "\n".join(self.lines()), "the offer")
                # Recalled by Up and committed: then it is gone.
                for prompt in PROMPTS:
                    t.wait_text(prompt)
                    t.keys("Up", "Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertEqual(self.head_message(), MESSAGE + "\n")
                self.assertNothingKept()
                self.assertTmpEmpty()

    def test_scopes_of_earlier_commits_are_offered(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.stage("f", "one\n")
                self.git("commit", "-q", "-m", "feat(earlier): one")
                t = self.start()
                self.answer(TYPE_PROMPT, "feat")
                t.wait_text(SCOPE_PROMPT)
                t.keys("Up")
                self.assertRowsShown(SCOPE_PROMPT + "earlier")
                self.answer_rest_and_commit()
                self.assertEqual(self.committed_scope(), "earlier")


    def test_amend_of_a_gbk_head_with_a_sign_off(self):
        # HEAD read through git's conversion: the text where that git can
        # convert it (the old builds here have no iconv), else a line
        # saying why and nothing filled. The sign-off stays a trailer.
        message = "fix(解析器): 处理空输入\n\nCloses fix #7\nSigned-off-by: A <a@example.com>"
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.stage("f", "one\n")
                self.git("config", "i18n.commitEncoding", "GBK")
                path = os.path.join(self.root, "gbk_message")
                with open(path, "wb") as f:
                    f.write(message.encode("gbk"))
                self.git("commit", "-q", "-F", path)
                shown = subprocess.run(["git", "log", "-1", "--encoding=UTF-8", "--format=%B"],
                                       cwd=self.repo, env=self.env, capture_output=True,
                                       check=True).stdout
                converts = shown == (message + "\n\n").encode()
                t = self.start(args=["-amend"])
                t.wait_text(TYPE_PROMPT)
                if not converts:
                    self.assertIn(TEXTS["kHeadNotUtf8"] + "GBK", "\n".join(self.lines()))
                    self.assertRowsShown(TYPE_PROMPT)  # empty
                    self.answer_all(["feat", "s", "t", "", "", ""])
                    self.assertEqual(self.wait_status(), 0, t.screen())
                    self.assertEqual(self.head_message(), "feat(s): t\n")
                    continue
                t.wait_text(TEXTS["kTrailersKept"] + "Signed-off-by")
                for _ in range(6):
                    t.keys("Enter")
                self.assertEqual(self.wait_status(), 0, t.screen())
                shown = subprocess.run(["git", "log", "-1", "--encoding=UTF-8", "--format=%B"],
                                       cwd=self.repo, env=self.env, capture_output=True,
                                       check=True).stdout
                self.assertEqual(shown.decode(), message + "\n\n")


class HooksAtTerminalTest(EachGit, WrapperLog, ScratchTest):
    """git commit in a tmux pane, the program linked in as both hooks."""

    def git_at_terminal(self, *args, prefix=()):
        for hook in ("prepare-commit-msg", "commit-msg"):
            path = os.path.join(self.repo, ".git", "hooks", hook)
            if not os.path.lexists(path):
                os.symlink(BIN, path)
        self.log = self.mkdir("termlog-" + os.path.basename(self.repo))
        shutil.rmtree(self.log)
        os.mkdir(self.log)
        self.runs = getattr(self, "runs", 0) + 1
        server = types.SimpleNamespace(root=self.mkdir("tmux%d" % self.runs),
                                       addCleanup=self.addCleanup)
        self.tmux = Tmux(server, wrapper("git", self.log, ["commit", *args], prefix=prefix),
                         self.env, self.repo, height=40)
        return self.tmux

    def test_the_dialogue_comes_up_and_a_source_steps_it_aside(self):
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.first_commit()
                # A message of git's own (-m): no question, git commits it.
                self.stage("f", "two\n")
                t = self.git_at_terminal("-q", "-m", "fix(f): from -m")
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
                self.assertEqual(self.head_message(), "fix(f): from -m\n")
                # None given: the dialogue, and its answers are the message.
                self.stage("f", "three\n")
                t = self.git_at_terminal("-q", "--no-edit")
                answer_at_terminal(t)
                self.assertEqual(self.wait_status(), 0, t.screen())
                self.assertEqual(self.head_message(), "feat(s): t\n")
                self.assertModesRestored()

    def test_no_question_where_git_will_find_no_editor(self):
        # A dumb terminal and no editor set: git fails after the hook in
        # every version, so the hook steps aside before the first question.
        # tmux scrolls a pane up one row as it marks it dead: a blank row
        # first keeps all of git's run on the screen.
        prefix = ["sh", "-c", 'echo; exec "$@"', "sh", "env", "-u", "EDITOR", "-u", "VISUAL",
                  "-u", "GIT_EDITOR", "TERM=dumb"]
        for version in GITS:
            with self.subTest(git=version):
                self.use_git(version)
                self.first_commit()
                before = self.git("rev-parse", "HEAD")
                self.stage("f", "two\n")
                t = self.git_at_terminal(prefix=prefix)
                self.assertEqual(self.wait_status(), 1, t.screen())
                screen = t.screen().replace("\n", "")
                self.assertNotIn(TYPE_PROMPT.strip(), screen)
                self.assertIn(TEXTS["kNoEditorForGit"].strip(), screen)
                self.assertIn("Terminal is dumb, but EDITOR unset", screen)
                self.assertEqual(self.git("rev-parse", "HEAD"), before)
                self.assertModesRestored()


if __name__ == "__main__":
    unittest.main()
