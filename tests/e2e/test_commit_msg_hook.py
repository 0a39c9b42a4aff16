"""The commit-msg check: run by real git as its hook, and on its own."""

import os
import subprocess
import sys
import textwrap
import unittest

from harness import BIN, ScratchTest

CUT = "------------------------ >8 ------------------------"
REPORT_TAIL = (
    "格式: 类型(影响范围): 简短描述, 第二行空着, 完整描述从第三行开始; 例如\n"
    "  fix(parser): handle empty input\n"
    "类型 (区分大小写): feat fix docs style refactor perf test chore\n")
NO_VERIFY = "用 git commit --no-verify 可跳过这项检查\n"
# The report's first lines: in ASCII (git gui shows hook output as Latin-1),
# then in Chinese.
REFUSED = ("tijiao: commit message not in the layout type(scope): subject\n"
           "tijiao: 提交信息不合格式, 未提交\n")
WARNING = "tijiao: 提交信息不合格式, 但与 HEAD 的提交信息相同, 照旧接受\n"


class HookTest(ScratchTest):
    """A scratch repository with the program linked in as its commit-msg hook."""

    def setUp(self):
        super().setUp()
        hooks = os.path.join(self.repo, ".git", "hooks")
        os.makedirs(hooks, exist_ok=True)
        os.symlink(BIN, os.path.join(hooks, "commit-msg"))
        self.edit_msg = os.path.join(self.repo, ".git", "COMMIT_EDITMSG")

    def commit(self, *args, env=None):
        return subprocess.run(["git", "commit", *args], cwd=self.repo,
                              env=dict(self.env, **(env or {})), capture_output=True,
                              timeout=60)

    def commits(self):
        result = subprocess.run(["git", "rev-list", "--count", "HEAD"], cwd=self.repo,
                                env=self.env, capture_output=True)
        return int(result.stdout) if result.returncode == 0 else 0

    def editor(self, script):
        """An editor for git: a Python function body given `text`, the file's
        content, that returns the new content."""
        path = os.path.join(self.root, "editor.py")
        with open(path, "w") as f:
            # The interpreter running the tests, not whatever python3 PATH
            # finds first (a version manager's shim costs seconds a start).
            f.write("#!" + sys.executable + "\nimport sys\npath = sys.argv[1]\n"
                    "text = open(path, encoding='utf-8').read()\n"
                    "def edit(text):\n" + textwrap.indent(script, "    ") + "\n"
                    "open(path, 'w', encoding='utf-8').write(edit(text))\n")
        os.chmod(path, 0o755)
        return {"GIT_EDITOR": path}


class AsGitsHookTest(HookTest):
    def test_a_conforming_message_is_committed(self):
        self.stage()
        result = self.commit("-m", "feat(parser): handle empty input")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.head_message(), "feat(parser): handle empty input\n")

    def test_a_rejection_commits_nothing_and_says_how_to_go_on(self):
        self.stage()
        result = self.commit("-m", "Feat(parser): handle empty input")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.commits(), 0)
        self.assertEqual(
            result.stderr.decode(),
            REFUSED +
            "  Feat(parser): handle empty input\n"
            "  ^ 标题应以八种类型之一开头, 区分大小写\n"
            "提示: 类型区分大小写: 应写成“feat”\n"
            + REPORT_TAIL +
            "提交信息保存在 %s\n"
            "改好后可用 git commit -e -F %s 再次提交\n" % (self.edit_msg, self.edit_msg)
            + NO_VERIFY)
        with open(self.edit_msg) as f:
            self.assertEqual(f.read(), "Feat(parser): handle empty input\n")
        # The way on that the report gives works.
        with open(self.edit_msg, "w") as f:
            f.write("feat(parser): handle empty input\n")
        result = self.commit("-F", self.edit_msg)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(self.head_message(), "feat(parser): handle empty input\n")

    def test_the_report_points_at_the_slip(self):
        cases = [
            ("feat（parser）：handle it", "      ^ 类型后应紧跟半角的“(”",
             ["“（”“）”是全角括号, 应改成半角的“(”“)”",
              "“：”是全角冒号, 应改成半角的“:”, 后面跟一个空格"]),
            ("fix(parser):handle it", "              ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格",
             ["冒号后要有一个空格, 如 fix(parser): handle empty input"]),
            ("feature(parser): handle it", "  ^ 标题应以八种类型之一开头, 区分大小写",
             ["没有“feature”这种类型, 最接近的是“feat”"]),
            ("feat(): handle it", "       ^ 影响范围不能为空",
             ["在括号里写上本次提交影响的范围, 如 fix(parser)"]),
            ("feat(parser)!: drop x", "              ^ 影响范围后应紧跟“): ”, 即半角的右括号、冒号和一个空格",
             ["不用“!”标记不兼容变动: 去掉“!”, 在完整描述之后另起一段写“BREAKING CHANGE: 说明”"]),
        ]
        self.stage()
        for header, caret, hints in cases:
            with self.subTest(header=header):
                result = self.commit("-m", header)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.decode().split("\n")
                self.assertEqual(lines[:2], REFUSED.split("\n")[:2])
                self.assertEqual(lines[2], "  " + header)
                self.assertEqual(lines[3], caret)
                self.assertEqual(lines[4:4 + len(hints)], ["提示: " + h for h in hints])
        self.assertEqual(self.commits(), 0)

    def test_a_second_line_that_is_not_empty(self):
        self.stage()
        result = self.commit("-m", "fix(parser): handle it\nand more")
        self.assertEqual(result.returncode, 1)
        self.assertIn("  fix(parser): handle it\n  and more\n  ^ 第二行应为空行\n"
                      "提示: 标题只占一行, 与完整描述之间空一行\n", result.stderr.decode())

    def test_no_verify_skips_the_check(self):
        self.stage()
        result = self.commit("--no-verify", "-m", "Feat(parser): handle it")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(self.head_message(), "Feat(parser): handle it\n")

    def test_a_message_line_beginning_with_the_comment_char_is_kept_without_an_editor(self):
        # git keeps "#123" from -m, so it is the header and is checked.
        self.stage()
        result = self.commit("-m", "#123 fixed")
        self.assertEqual(result.returncode, 1)
        self.assertIn("  #123 fixed\n  ^ ", result.stderr.decode())
        result = self.commit("-m", "fix(parser): handle it\n#123")
        self.assertEqual(result.returncode, 1)
        self.assertIn("  #123\n  ^ 第二行应为空行\n", result.stderr.decode())
        # ... and commit.cleanup=strip makes git strip it even so.
        self.git("config", "commit.cleanup", "strip")
        result = self.commit("-m", "fix(parser): handle it\n#123")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(self.head_message(), "fix(parser): handle it\n")

    def test_in_the_editor_comments_and_the_diff_do_not_count(self):
        self.stage()
        # The header typed on the empty first line, git's comment block right under it.
        env = self.editor("return 'feat(parser): handle it' + text")
        result = self.commit(env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(self.head_message(), "feat(parser): handle it\n")

        self.stage("second.txt")
        env = self.editor("assert '%s' in text, text\n"
                          "return 'fix(parser): second\\n\\n# mine\\nbody\\n' + text" % CUT)
        result = self.commit("-v", env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(self.head_message(), "fix(parser): second\n\nbody\n")

        self.stage("third.txt")
        env = self.editor("return 'Fix(parser): third' + text")
        result = self.commit("-v", env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("  Fix(parser): third\n  ^ ", result.stderr.decode())
        self.assertEqual(self.commits(), 2)

    def test_the_configured_cleanup_and_comment_char_are_followed(self):
        self.stage()
        # git keeps the comment block under commit.cleanup=whitespace: a second line.
        self.git("config", "commit.cleanup", "whitespace")
        env = self.editor("return 'feat(parser): handle it' + text")
        result = self.commit(env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("^ 第二行应为空行", result.stderr.decode())
        self.git("config", "--unset", "commit.cleanup")
        # With ";" as the comment character, "#" lines are text and ";" ones are not.
        self.git("config", "core.commentChar", ";")
        env = self.editor("assert text.startswith('\\n; '), text\n"
                          "return 'feat(parser): handle it' + text")
        result = self.commit(env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.stage("second.txt")
        env = self.editor("return 'feat(parser): second\\n#1' + text")
        result = self.commit(env=env)
        self.assertEqual(result.returncode, 1)
        self.assertIn("  #1\n  ^ 第二行应为空行\n", result.stderr.decode())
        # auto: git picks a character the message does not begin a line with.
        self.git("config", "core.commentChar", "auto")
        # From "#1 is fixed" it picks ";", so that line stays the second one.
        result = self.commit("-e", "-m", "#1 is fixed", env=self.editor(
            "assert '\\n; ' in text, text\n"
            "return 'feat(parser): second\\n' + text"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("  #1 is fixed\n  ^ 第二行应为空行\n", result.stderr.decode())

    def test_comment_lines_are_judged_by_what_git_will_do(self):
        # A prepare-commit-msg hook puts $MSG on top of what git wrote, as
        # the dialogue does. git writes its comment block, and strips comment
        # lines afterwards, exactly when it runs an editor, a person's own
        # GIT_EDITOR=: too; with commit.status=false it writes no block, and
        # then only GIT_EDITOR can tell.
        hook = os.path.join(self.repo, ".git", "hooks", "prepare-commit-msg")
        with open(hook, "w") as f:
            f.write('#!/bin/sh\n{ printf "%s" "$MSG"; cat "$1"; } > "$1.new" && mv "$1.new" "$1"\n')
        os.chmod(hook, 0o755)
        keep = self.editor("return text")["GIT_EDITOR"]
        second = "feat(x): y\n#3 相关的正文\n"
        body = "feat(x): y\n\n#3 相关的正文\n"
        cases = [
            # name, git's arguments, GIT_EDITOR, $MSG, status, stored, in the report
            ("GIT_EDITOR=: strips", [], ":", second, 0, "feat(x): y\n", None),
            ("GIT_EDITOR=: strips the body", [], ":", body, 0, "feat(x): y\n", None),
            ("GIT_EDITOR=: with nothing typed", [], ":", "", 1, None,
             "Aborting commit due to empty commit message"),
            ("--no-edit keeps", ["--no-edit"], ":", second, 1, None, "  #3 相关的正文\n  ^ 第二行"),
            ("--no-edit keeps the body", ["--no-edit"], ":", body, 0, body, None),
            ("-m keeps", ["-m", "feat(x): y\n#3"], ":", "", 1, None, "  #3\n  ^ 第二行应为空行"),
            ("commit.status=false, an editor", ["-c", "commit.status=false"], keep, second, 0,
             "feat(x): y\n", None),
            ("commit.status=false, -m", ["-c", "commit.status=false", "-m", "feat(x): y\n#3"],
             ":", "", 1, None, "  #3\n  ^ 第二行应为空行"),
        ]
        for n, (name, args, editor, msg, status, stored, reported) in enumerate(cases):
            with self.subTest(name):
                self.stage("file%d.txt" % n)
                before = self.commits()
                if args[:1] == ["-c"]:
                    result = subprocess.run(
                        ["git", *args[:2], "commit", *args[2:]], cwd=self.repo,
                        env=dict(self.env, GIT_EDITOR=editor, MSG=msg), capture_output=True,
                        timeout=60)
                else:
                    result = self.commit(*args, env={"GIT_EDITOR": editor, "MSG": msg})
                stderr = result.stderr.decode()
                self.assertEqual(result.returncode, status, stderr)
                self.assertNotIn("Please enter", stderr)  # never taken for the header
                if stored is not None:
                    self.assertEqual(self.head_message(), stored)
                else:
                    self.assertEqual(self.commits(), before)
                if reported:
                    self.assertIn(reported, stderr)

    def test_amending_an_old_commit_without_editing_is_let_through(self):
        self.stage()
        self.commit("--no-verify", "-m", "made before the hook")
        self.stage("second.txt")
        result = self.commit("--amend", "--no-edit")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stderr.decode(), WARNING)
        self.assertEqual(self.head_message(), "made before the hook\n")
        self.assertIn("second.txt", self.git("show", "--name-only", "--format=", "HEAD"))
        # An amend that changes the message is checked as any other.
        result = self.commit("--amend", "-m", "still not right")
        self.assertEqual(result.returncode, 1)
        self.assertNotIn(WARNING, result.stderr.decode())

    def test_merge_and_revert_messages_are_not_looked_at(self):
        self.stage()
        self.commit("-m", "feat(base): start")
        self.git("checkout", "-q", "-b", "topic")
        self.stage("topic.txt")
        self.commit("-m", "feat(topic): add")
        self.git("checkout", "-q", "main")
        self.stage("main.txt")
        self.commit("-m", "feat(main): add")
        merge = subprocess.run(["git", "merge", "--no-ff", "topic"], cwd=self.repo,
                               env=self.env, capture_output=True, stdin=subprocess.DEVNULL)
        self.assertEqual(merge.returncode, 0, merge.stderr.decode())
        self.assertEqual(self.head_message(), "Merge branch 'topic'\n")
        # git's own revert runs no commit-msg hook; a revert finished by hand does.
        self.git("revert", "--no-commit", "HEAD~1")
        result = self.commit("--no-edit")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertTrue(self.head_message().startswith('Revert "feat(main): add"\n'))
        # A message that only looks like one is checked.
        self.stage("late.txt")
        result = self.commit("-m", "Merged topic")
        self.assertEqual(result.returncode, 1)

    def test_the_common_ways_run_no_git(self):
        log = self.fake_git()
        path = os.path.join(self.root, "MSG")
        cases = [
            ("feat(x): y\n", {"GIT_EDITOR": ":"}, 0, False),
            ("feat(x): y\n\nbody\n# Please enter the commit message\n", {}, 0, False),
            ("\n# Please enter the commit message\n", {}, 0, True),    # stripped or not?
            ("feat(x): y\n# Please enter the commit message\n", {}, 0, True),
            ("bad\n", {"GIT_EDITOR": ":", "GIT_INDEX_FILE": "x"}, 1, True),
        ]
        for text, env, status, git_ran in cases:
            with self.subTest(text=text, env=env):
                calls = os.path.join(log, "calls")
                if os.path.exists(calls):
                    os.remove(calls)
                with open(path, "w") as f:
                    f.write(text)
                result = self.run_tijiao(path, argv0="commit-msg", env=env, input=b"")
                self.assertEqual(result.returncode, status, result.stderr.decode())
                self.assertEqual(os.path.exists(calls), git_ran)
        # A rejection inside git's run reads the configuration once and HEAD once.
        with open(calls) as f:
            ran = f.read().splitlines()
        self.assertEqual(len(ran), 2, ran)
        self.assertTrue(ran[0].startswith("['config', '-z', '--get-regexp'"), ran)
        self.assertEqual(ran[1], "['cat-file', 'commit', 'HEAD']")


# git gui as it ran hooks before `git hook run`: wish runs the git-gui
# script, which runs the hook itself, and commits the file as it is.
GIT_GUI = """\
import subprocess, sys
sys.exit(subprocess.run([".git/hooks/commit-msg", sys.argv[1]]).returncode)
"""
# git's comment block, as its editor shows it.
COMMENT_BLOCK = ("# Please enter the commit message for your changes. Lines starting\n"
                 "# with '#' will be ignored, and an empty message aborts the commit.\n")


class CommittedAsItIsTest(HookTest):
    """Where the hook runs for a program that commits the file as it is (git
    gui, by itself or through `git hook run`), a "#" line is a line of the
    message; under git commit it is a comment, GIT_EDITOR set or not."""

    def run_for(self, how, text, config=()):
        path = os.path.join(self.repo, ".git", "GITGUI_EDITMSG")
        with open(path, "w") as f:
            f.write(text)
        if how == "git hook run":
            # git's options before its command are passed over.
            options = [o for item in config for o in ("-c", item)]
            command = ["git", *options, "hook", "run", "commit-msg", "--", path]
        else:
            script = os.path.join(self.root, "git-gui")
            with open(script, "w") as f:
                f.write(GIT_GUI)
            command = [sys.executable, script, path]
        return subprocess.run(command, cwd=self.repo, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)

    def test_hash_lines_are_lines_of_a_message_committed_as_it_is(self):
        cases = [
            # how, the file, git's configuration, status, in the report
            ("git hook run", "#123 fix the login bug\n", [], 1, "  #123 fix the login bug\n  ^ "),
            ("git hook run", "feat(login): fix it\n#123\n", [], 1, "  #123\n  ^ 第二行应为空行"),
            ("git hook run", "feat(login): fix it\n\n#123 in the body\n", [], 0, None),
            # commit.cleanup is git's; git cleans nothing up here.
            ("git hook run", "#123 fix the login bug\n", ["commit.cleanup=strip"], 1,
             "  #123 fix the login bug\n"),
            # git's comment block says its editor ran, and git strips after it.
            ("git hook run", "feat(login): fix it\n" + COMMENT_BLOCK, [], 0, None),
            ("git gui", "#123 fix the login bug\n", [], 1, "  #123 fix the login bug\n  ^ "),
            ("git gui", "feat(login): fix it\n", [], 0, None),
        ]
        for how, text, config, status, reported in cases:
            with self.subTest(how=how, text=text, config=config):
                result = self.run_for(how, text, config)
                stderr = result.stderr.decode()
                self.assertEqual(result.returncode, status, stderr)
                if reported:
                    self.assertTrue(stderr.startswith(REFUSED), stderr)
                    self.assertIn(reported, stderr)
                else:
                    self.assertEqual(stderr, "")

    def test_under_git_commit_hash_lines_are_comments_without_git_editor_set(self):
        # EDITOR and core.editor run without GIT_EDITOR set; git strips the
        # template's comment lines after them, with its comment block
        # (commit.status) or without it.
        template = os.path.join(self.root, "template")
        with open(template, "w") as f:
            f.write("# Why, not only what\n#123 closes\n")
        editor = self.editor("return 'feat(login): fix it\\n' + text")["GIT_EDITOR"]
        cases = [
            ("EDITOR", [], {"EDITOR": editor}),
            ("core.editor", ["-c", "core.editor=" + editor], {}),
            ("core.editor, no comment block", ["-c", "core.editor=" + editor, "-c",
                                               "commit.status=false"], {}),
        ]
        for n, (name, config, env) in enumerate(cases):
            with self.subTest(name):
                self.stage("file%d.txt" % n)
                result = subprocess.run(["git", *config, "commit", "-t", template], cwd=self.repo,
                                        env=dict(self.env, **env), stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(self.head_message(), "feat(login): fix it\n")


class OnItsOwnTest(ScratchTest):
    def check(self, *args, input=b"", name="commit-msg", cwd=None):
        return self.run_tijiao(*args, input=input, argv0=os.path.join(self.root, name),
                               env={"GIT_EDITOR": ":"}, cwd=cwd or self.root)

    def test_standard_input_and_a_plain_file(self):
        result = self.check("/dev/stdin", input=b"docs(readme): explain\n\nbody\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        result = self.check("/dev/stdin", input=b"docs: explain\n")
        self.assertEqual(result.returncode, 1)
        report = result.stderr.decode()
        self.assertIn("  docs: explain\n      ^ 类型后应紧跟半角的“(”\n", report)
        # Not a file one can commit from: no path is given, only the way round.
        self.assertNotIn("提交信息保存在", report)
        self.assertTrue(report.endswith(REPORT_TAIL + NO_VERIFY), report)

        with open(os.path.join(self.root, "msg.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbfdocs(readme): explain\r\n\r\nbody\r\n")
        result = self.check("msg.txt", name="tijiao-commit-msg")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(os.path.join(self.root, "msg.txt"), "wb") as f:
            f.write(b"\xd0\xde\xb8\xb4\xa3\xba x\n")  # GBK
        result = self.check("./msg.txt")
        self.assertEqual(result.returncode, 1)
        report = result.stderr.decode()
        path = os.path.join(self.root, "msg.txt")
        self.assertIn("  \ufffd\u07b8\ufffd\ufffd\ufffd x\n", report)
        self.assertIn("提示: 标题中有不是 UTF-8 的字节 (显示为 \ufffd), 请把提交信息存为 UTF-8\n", report)
        self.assertIn("提交信息保存在 %s\n改好后可用 git commit -e -F %s 再次提交\n" % (path, path),
                      report)

    def test_the_documented_ci_check_checks_every_new_commit(self):
        # The guide once showed a loop of tijiao-commit-msg over `git
        # rev-list origin/main..HEAD`, which passed when origin/main was
        # missing; the range form of the server's check replaced it.
        for header in ("feat(x): one", "bad two", "fix(y): three"):
            self.stage(header.split()[-1] + ".txt")
            self.git("commit", "-q", "--no-verify", "-m", header)
        clone = os.path.join(self.root, "clone")
        subprocess.run(["git", "clone", "-q", self.repo, clone], check=True, env=self.env)
        for key, value in (("user.name", "Test User"), ("user.email", "test@example.com")):
            subprocess.run(["git", "config", key, value], cwd=clone, check=True, env=self.env)
        bin_dir = self.mkdir("bin")
        os.symlink(BIN, os.path.join(bin_dir, "tijiao-pre-receive"))
        env = dict(self.env, PATH=bin_dir + ":" + self.env["PATH"])
        command = "tijiao-pre-receive origin/main..HEAD\n"
        for message, status in (("docs(z): four", 0), ("still bad", 1)):
            with open(os.path.join(clone, message + ".txt"), "w") as f:
                f.write(message)
            subprocess.run(["git", "add", "."], cwd=clone, env=env, check=True)
            subprocess.run(["git", "commit", "-q", "--no-verify", "-m", message], cwd=clone,
                           env=env, check=True)
            result = subprocess.run(["bash", "-c", command], cwd=clone, env=env,
                                    capture_output=True)
            self.assertEqual(result.returncode, status, result.stderr.decode())
            if status:
                self.assertIn("  still bad\n", result.stderr.decode())
                # Only the new commits: the old bad one is origin/main's.
                self.assertNotIn("  bad two\n", result.stderr.decode())
        # Where CI has no origin/main (a shallow checkout), no pass.
        subprocess.run(["git", "update-ref", "-d", "refs/remotes/origin/main"], cwd=clone,
                       env=env, check=True)
        result = subprocess.run(["bash", "-c", command], cwd=clone, env=env, capture_output=True)
        self.assertEqual(result.returncode, 2, result.stderr.decode())
        # The guide to the hooks shows the same command, by its installed name.
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "doc", "hooks.md")) as f:
            self.assertIn("```sh\n" + command + "```", f.read())

    def test_the_wrong_number_of_arguments_or_an_unreadable_file(self):
        for args in ((), ("a", "b")):
            result = self.check(*args)
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.decode(),
                             "用法: commit-msg 提交信息文件 (git 的 commit-msg 钩子)\n")
        result = self.check("missing")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode(),
                         "tijiao: 无法读取提交信息: open missing: No such file or directory\n")
        # The program under its own name is still tijiao.
        result = self.check("-author", name="tijiao")
        self.assertEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
