"""TIJIAO_TRACE: each run appends what it decided and why, one whole line
each, to the file it names (or to standard error for 1); not set, nothing
is written and nothing the user sees changes."""

import ast
import os
import re
import subprocess

from harness import BIN, SCOPE_PROMPT, TYPE_PROMPT, ScratchTest
from test_nothing_lost import NothingLostCase
from test_prepare_commit_msg_hook import HookCase

# "2026-12-17T17:18:45.912688Z tijiao[440] +0.047ms role: ..."
LINE = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z tijiao\[(\d+)\] \+\d+\.\d{3}ms (.*)")
# What may never be in a trace line as it is: C0 controls, DEL, C1 controls.
RAW_CONTROL = re.compile("[\x00-\x1f\x7f\x80-\x9f]")


def trace_lines(data):
    """The (pid, text) of each line of a trace, checked to be whole lines in
    the layout, with nothing raw in them that could act on a terminal."""
    text = data.decode("utf-8")  # bytes that are not UTF-8 are escaped
    assert text.endswith("\n"), "a line without its line feed: %r" % text[-80:]
    lines = []
    for line in text[:-1].split("\n"):
        match = LINE.fullmatch(line)
        assert match, "not a trace line: %r" % line
        assert not RAW_CONTROL.search(line), "a raw control character: %r" % line
        lines.append((int(match.group(1)), match.group(2)))
    return lines


class TraceCase:
    def trace_path(self):
        return os.path.join(self.root, "trace.log")

    def traced(self):
        with open(self.trace_path(), "rb") as f:
            return trace_lines(f.read())

    def texts(self):
        return [text for _, text in self.traced()]

    def assertTraced(self, pattern, texts=None):
        """Some line matches |pattern| (a regular expression) from its start;
        returns the match."""
        texts = self.texts() if texts is None else texts
        for text in texts:
            match = re.match(pattern, text)
            if match:
                return match
        self.fail("no line matches %r in:\n%s" % (pattern, "\n".join(texts)))


class PipedRunTest(TraceCase, ScratchTest):
    def test_the_role_argv_and_every_git_run_with_its_status(self):
        self.stage()
        self.git("commit", "-q", "-m", "chore(a): start")
        self.stage("two.txt")
        result = self.run_tijiao("-amend", env={"TIJIAO_TRACE": self.trace_path()})
        self.assertEqual(result.returncode, 0, result.stdout)
        lines = self.traced()
        texts = [text for _, text in lines]
        self.assertEqual(texts[0], "role: dialogue (by argument zero's name), argv [%s, \"-amend\"]"
                         % ('"' + BIN + '"'))
        self.assertEqual({pid for pid, _ in lines}, {lines[0][0]}, "one run, one pid")
        self.assertTraced(r"standard input is not a terminal.*: no check before the questions")
        self.assertTraced(r"message composed: 46 bytes$", texts)
        run = self.assertTraced(r'run "(/[^"]*/git)" \["commit", "--amend", "-F", '
                                r'"%s/git_commit_\w+"\]: pid (\d+)' % re.escape(self.tmp), texts)
        self.assertTraced(r'pid %s "%s": exited 0 after \d+\.\d{3}ms$'
                          % (run.group(2), re.escape(run.group(1))), texts)
        # The answers themselves are never traced.
        for answer in ("parser", "handle empty input", "#7"):
            self.assertNotIn(answer, "\n".join(texts))

    def test_standard_error_for_1_with_outside_text_escaped(self):
        hostile = "-x\x1b]0;owned\x07\n\u202e"
        result = self.run_tijiao(hostile, env={"TIJIAO_TRACE": "1"})
        self.assertEqual(result.returncode, 2)
        err = result.stderr.decode()
        traced = [line for line in err.split("\n") if LINE.fullmatch(line)]
        self.assertEqual(len(traced), 1, err)
        self.assertTrue(traced[0].endswith(
            'argv ["%s", "-x\\x1b]0;owned\\x07\\n\\u{202e}"]' % BIN), traced[0])
        self.assertIsNone(RAW_CONTROL.search(traced[0]))
        # The rest of standard error is the usage, as without the trace.
        untraced = self.run_tijiao(hostile)
        self.assertEqual(err.replace(traced[0] + "\n", ""), untraced.stderr.decode())
        self.assertEqual(result.stdout, untraced.stdout)

    def test_off_or_unopenable_the_run_is_the_same_byte_for_byte(self):
        log = self.fake_git(output="[main 1234567] fix(parser): handle empty input|!warning")
        self.stage()

        def run(value):
            env = {} if value is None else {"TIJIAO_TRACE": value}
            before = sorted(os.listdir(self.repo)), sorted(os.listdir(self.root))
            result = self.run_tijiao(env=env)
            after = sorted(os.listdir(self.repo)), sorted(os.listdir(self.root))
            argv = ast.literal_eval(self.logged(log, "argv").decode())
            # The temporary file's name is random; the rest is git's list.
            argv[argv.index("-F") + 1] = "FILE"
            return (result.returncode, result.stdout, result.stderr, argv), before == after

        unset, unchanged = run(None)
        self.assertTrue(unchanged, "a file was made with the trace off")
        self.assertIn(b"handle empty input", unset[1])
        cases = [("empty", "", False), ("0", "0", False),
                 ("in a directory that does not exist", os.path.join(self.root, "no/trace"), False),
                 ("a directory", self.root, False),
                 ("a file", self.trace_path(), True)]
        for name, value, written in cases:
            with self.subTest(name):
                got, unchanged = run(value)
                self.assertEqual(got, unset)
                self.assertEqual(os.path.exists(self.trace_path()), written)
                if not written:
                    self.assertTrue(unchanged, "a file was made")
                    self.assertFalse(os.path.exists(os.path.join(self.repo, "0")))
        self.assertTraced(r'run "[^"]*/fakebin/git" \["commit", "-F", ')
        self.assertTraced(r'pid \d+ "[^"]*/fakebin/git": exited 0 after ')

    def test_a_killed_git_is_traced_as_killed(self):
        self.stage()
        self.fake_git(signal=9)
        result = self.run_tijiao(env={"TIJIAO_TRACE": self.trace_path()})
        self.assertNotEqual(result.returncode, 0)
        self.assertTraced(r'pid \d+ "[^"]*/fakebin/git": killed by signal 9 after ')


class HookTraceTest(TraceCase, HookCase):
    def commit(self, *args, setsid=False, env=None):
        command = (["setsid"] if setsid else []) + ["git", "commit", *args]
        env = dict(self.env, TIJIAO_TRACE=self.trace_path(), **(env or {}))
        return subprocess.run(command, cwd=self.repo, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)

    def test_why_the_prepare_commit_msg_hook_steps_aside(self):
        cases = [
            ("a message of git's own", ["-m", "docs(x): given"], False,
             r'steps aside: the message\'s source is "message", a message of git\'s own$'),
            # As from an IDE: no terminal at all.
            ("no terminal", [], True, r"steps aside: no controlling terminal"),
        ]
        for name, args, setsid, why in cases:
            with self.subTest(name):
                if os.path.exists(self.trace_path()):
                    os.remove(self.trace_path())
                self.stage("file.txt", name + "\n")
                result = self.commit(*args, setsid=setsid,
                                     env={"EDITOR_MESSAGE": "docs(x): by hand"})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(b"tijiao", result.stdout + result.stderr)
                lines = self.traced()
                by_pid = {}
                for pid, text in lines:
                    by_pid.setdefault(pid, []).append(text)
                # Both hooks, each a run of its own, in the same file.
                self.assertEqual(len(by_pid), 2, lines)
                prepare, check = by_pid.values()
                self.assertRegex(prepare[0], r'^role: prepare-commit-msg hook .*argv \[".git/hooks/'
                                 r'prepare-commit-msg", ".git/COMMIT_EDITMSG"')
                self.assertRegex(check[0], r"^role: commit-msg hook ")
                self.assertTraced("prepare-commit-msg: " + why, prepare)
                self.assertTraced(r"commit-msg: \d+ bytes, \d+ once cleaned .*: accepted$", check)
                if setsid:
                    # The walk: itself, then git, which leads its session.
                    self.assertTraced(r'session walk in "/proc": \d+ "prepare-commit-" <- \d+ '
                                      r'"git" \[git\] \[session leader\]; tty_nr 0; ', prepare)

    def test_at_a_terminal_the_walk_and_what_decided(self):
        # git's output read by a program: the walk finds a person's session,
        # and the hook steps aside for where the output goes. With it at the
        # terminal, the hook asks.
        cases = [(" 2>../git_stderr", False,
                  r"steps aside: neither its standard error nor git's goes to the terminal"),
                 ("", True, r"asks at the terminal: a person's session, in the foreground, its "
                            r"standard error on the terminal$")]
        for suffix, dialogue, why in cases:
            with self.subTest(suffix=suffix):
                self.doCleanups()
                self.setUp()
                self.stage("file.txt", "changed\n")
                # No editor after the hook: without the dialogue git has no
                # message and refuses the commit.
                env = {"TIJIAO_TRACE": self.trace_path(), "GIT_EDITOR": ":"}
                t = self.start(["commit"], env=env, shell_suffix=suffix)
                if dialogue:
                    self.answer(t)
                self.assertEqual(self.wait_status(), 0 if dialogue else 1, t.screen())
                prepare = [text for _, text in self.traced()
                           if not text.startswith("commit-msg")]
                self.assertTraced(r'session walk in "/proc": \d+ "prepare-commit-" <- \d+ "git" '
                                  r'\[git\] <- .*\[session leader\].*; begun above git', prepare)
                self.assertTraced("prepare-commit-msg: " + why, prepare)

    def test_a_rejection_names_the_rule_not_the_message(self):
        self.stage("file.txt", "changed\n")
        result = self.commit("-m", "Feat(secret-scope): secret subject")
        self.assertEqual(result.returncode, 1)
        texts = self.texts()
        self.assertTraced(r"commit-msg: .*: rejected: rule type, at byte 0$", texts)
        self.assertTraced(r"commit-msg: the commit is refused, status 1$", texts)
        self.assertNotIn("secret", "\n".join(texts))


class AtATerminalTest(TraceCase, NothingLostCase):
    def test_a_refused_commit_is_kept_then_offered_and_widths_asked(self):
        trace = {"TIJIAO_TRACE": self.trace_path()}
        self.failing_pre_commit()
        t = self.start(env=trace)
        # "…" is of ambiguous width: the terminal is asked how it draws it.
        self.answer_all(["fix", "解析器", "处理空输入…", "", "", ""])
        self.assertEqual(self.wait_status(), 1, t.screen())
        texts = self.texts()
        git_dir = os.path.join(self.repo, ".git")
        self.assertTraced(r"standard input is a terminal, standard output is one: the repository "
                          r"is checked beside the first prompt$", texts)
        run = self.assertTraced(r'run "[^"]*/git" \["rev-parse", "--git-dir", "--show-toplevel", '
                                r'"--is-bare-repository"\]: pid (\d+)', texts)
        self.assertTraced(r'pid %s "[^"]*/git": exited 0 ' % run.group(1), texts)
        self.assertTraced(r'repository check: a commit can be made here; git directory "%s"; '
                          r'git said "\.git\\n%s\\nfalse\\n"$'
                          % (re.escape(git_dir), re.escape(self.repo)), texts)
        self.assertTraced(r'kept messages in "%s" named "TIJIAO_KEPT_MSG"\.\.\.: 0$'
                          % re.escape(git_dir), texts)
        self.assertTraced(r"answers read by the line editor \(TERM ", texts)
        self.assertTraced(r"editor: terminal size 80x24 ", texts)
        self.assertTraced(r"width probe, 80 columns, 1 clusters \(0 too wide to ask\): ambiguous "
                          r"width: utf8proc 1, terminal 1", texts)
        commit = self.assertTraced(r'run "[^"]*/git" \["commit", "-F", "[^"]*"\]: pid (\d+)', texts)
        self.assertTraced(r'pid %s "[^"]*/git": exited 1 ' % commit.group(1), texts)
        self.assertTraced(r'git refused the commit: the message \(\d+ bytes\) kept at "%s"$'
                          % re.escape(self.kept_path()), texts)
        self.assertNotIn("处理空输入", "\n".join(texts))

        # The next run offers it; a resize at the first question is traced
        # with what the terminal said and the model taken.
        kept = self.kept_path()
        os.remove(os.path.join(self.repo, ".git", "hooks", "pre-commit"))
        t = self.start(env=trace)
        t.wait_text(TYPE_PROMPT)
        t.resize(60)
        t.keys("Up", "Enter")
        t.wait_text(SCOPE_PROMPT)
        t.resize(70)
        for _ in range(5):
            t.keys("Up", "Enter")
        self.assertEqual(self.wait_status(), 0, t.screen())
        second = self.traced()[len(texts):]
        texts = [text for _, text in second]
        self.assertTraced(r'kept message "%s" \(\d+ bytes\): offered, its answers recalled by Up$'
                          % re.escape(kept), texts)
        self.assertTraced(r"resize: 80x24 -> 60x24; cursor ", texts)
        self.assertTraced(r"resize: 60x24 -> 70x24; .*model: ", texts)
        self.assertTraced(r"committed: the kept messages it holds go$", texts)
        self.assertTraced(r'kept message "%s": the commit holds it$' % re.escape(kept), texts)
        self.assertTraced(r'kept message "%s": removed$' % re.escape(kept), texts)

    def test_a_refusal_before_the_first_question_says_what_git_said(self):
        outside = self.mkdir("outside")
        self.repo = outside
        self.start(env={"TIJIAO_TRACE": self.trace_path()})
        self.assertEqual(self.wait_status(), 128)
        self.assertTraced(r'repository check: refused before the first question, status 128; '
                          r'said "fatal: not a git repository')
