#!/usr/bin/env python3
"""tijiao's benchmark suite. Every figure is measured against a baseline in
the same run, alternating the two, and given as a median.

  1. full scripted commit: `tijiao -amend` with the answers on stdin against
     `git commit --amend -F FILE` with the same message, same repository;
     again with both under tests/old_kernel (Linux 3.10's system calls), and
     the ratio of the two ratios: what waiting without a pidfd costs;
  2. start-up: `tijiao -author` against a static do-nothing program;
  3. time until the first prompt is on a pseudo-terminal, in a repository,
     against /bin/echo printing the same text; 3b. outside a repository,
     until git's refusal is on it, against `git rev-parse` saying the same
     itself; 3c. with --baseline, the first prompt against an earlier build
     of tijiao;
  4. scaling: answers of 1 KiB to 256 MiB with a git that exits at once,
     against `cat` of the same bytes into a file; peak memory;
  5. in-process micro-benchmarks (Google Benchmark), in bytes per second;
  6. the line editor on a pseudo-terminal: a key's echo against the
     kernel's own echo, a 64,000-character paste into one answer, and the
     bytes a key writes in a 10,000-character answer at 80x24; how often
     the terminal is asked for widths while 200 characters are typed;
  7. scope suggestions: the first Up at the scope question until the newest
     scope is on the screen, in a repository of 20,000 commits.
  8. the commit-msg check of a valid message, run as git runs its hook,
     against a static do-nothing program.
  9. the prepare-commit-msg hook given a SOURCE (it steps aside at once),
     against a static do-nothing program; 9b. the same through the npm
     package's command (its sh launcher), against the bare program;
 10. the prepare-commit-msg hook's first prompt on a pseudo-terminal whose
     session it leads (it walks /proc, then asks), against tijiao's;
 11. the prepare-commit-msg hook on a pseudo-terminal whose session a
     process named git leads (it walks /proc and steps aside), against a
     static do-nothing program started the same way.
 12. at scale (bench/scale.py), in generated repositories of 1,000 and
     100,000 commits and files (bench/make_repo.py, kept in
     build-bench/scale-repos; 1,000,000 with --scale-1m), each against
     git's own command for the same work: the first prompt against the
     repository check's `git rev-parse` on a pseudo-terminal; -amend's
     first prompt against the plain one; the commit-msg hook against `git
     stripspace -s` on the same message; the prepare-commit-msg hook's
     first prompt against `git rev-parse` in a session of its own; the
     CPU time and peak memory of tijiao and what it started until the
     second question (answering the first after a second) against `git
     diff --cached --quiet`; amending the commit that imported the files
     (git prints a line for each), and a commit whose hook prints 50 MB,
     `tijiao -amend` against `git commit --amend -F`, with peak memory.

Usage: bench/run.py [--build DIR] [--pairs N] [--smoke] [--no-doc] [--only FIGURES]
                    [--baseline TIJIAO] [--scale-1m]
Prints the table and, unless --smoke or --no-doc, writes it into doc/benchmarks.md.
"""
import argparse
import fcntl
import json
import os
import pty
import select
import signal
import termios
import shutil
import statistics
import struct
import subprocess
import tempfile
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The platform package npm would choose on this machine (packaging/npm).
NPM_CPU = "arm64" if os.uname().machine == "aarch64" else "x64"
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from dialogue_texts import TEXTS  # noqa: E402  the prompts, from where the program has them
MIB = 1 << 20
MENU_AND_PROMPT = (
    "[1] feat:\t新的功能\n[2] fix:\t修补错误\n[3] docs:\t文档修改\n[4] style:\t格式变化\n"
    "[5] refactor:\t重构代码\n[6] perf:\t性能提高\n[7] test:\t测试用例\n[8] chore:\t构建变动\n"
    + TEXTS["kTypePrompt"])
ANSWERS = b"2\nparser\nhandle empty input\n\n\n#7\n"
SCOPE_PROMPT = TEXTS["kScopePrompt"].encode()
BODY_PROMPT = TEXTS["kBodyPrompt"].encode()
BREAKING_PROMPT = TEXTS["kBreakingChangePrompt"].encode()
MESSAGE = b"fix(parser): handle empty input\n\nCloses fix #7"


class Bench:
    def __init__(self, build, pairs, smoke, baseline=None):
        self.build = os.path.abspath(build)
        self.baseline = os.path.abspath(baseline) if baseline else None
        self.tijiao = os.path.join(self.build, "tijiao")
        self.timer = os.path.join(self.build, "spawn_timer")
        self.pairs = pairs
        self.smoke = smoke
        self.root = tempfile.mkdtemp(prefix="tijiao-bench-")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.root,
                    "GIT_CONFIG_NOSYSTEM": "1", "TMPDIR": self.mkdir("tmp"), "LANG": "C.UTF-8",
                    # On a pseudo-terminal tijiao then edits its answers, as it
                    # does at a user's terminal.
                    "TERM": "xterm-256color"}
        self.rows = []

    def mkdir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def write(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def alternate(self, a, b, runs=None, options=(), env=None, cwd=None):
        """Runs a and b alternately; returns their times (s) and peak RSS (bytes)."""
        out = subprocess.run([self.timer, *options, str(runs or self.pairs), "--", *a, "--", *b],
                             capture_output=True, env=env or self.env, cwd=cwd or self.root,
                             check=True).stdout.decode()
        got = {"a": [], "b": [], "rss_a": [], "rss_b": [], "cpu_a": [], "cpu_b": []}
        for line in out.splitlines():
            key, value = line.split()
            got[key].append(int(value))
        return ([t / 1e9 for t in got["a"]], [t / 1e9 for t in got["b"]],
                max(got["rss_a"]) * 1024, max(got["rss_b"]) * 1024)

    def row(self, what, figure, target, met, detail):
        self.rows.append((what, figure, target, met, detail))
        verdict = "" if not target else ("met" if met else "missed")
        print("%-58s %-16s %-22s %s" % (what, figure, target, verdict), flush=True)

    def scripted_commit(self):
        repo = self.mkdir("repo")
        git = lambda *a: subprocess.run(["git", *a], cwd=repo, env=self.env, check=True,
                                        capture_output=True)
        git("init", "-q")
        git("config", "user.name", "Bench")
        git("config", "user.email", "bench@example.com")
        self.write("repo/f", b"x\n")
        git("add", "f")
        git("commit", "-q", "-m", "start")
        answers = self.write("answers", ANSWERS)
        message = self.write("message", MESSAGE)
        summary = os.path.join(self.root, "git-summary")
        git_path = shutil.which("git", path=self.env["PATH"])
        git_argv = [git_path, "commit", "--amend", "-F", message]
        # The same again with both under old_kernel, as on Linux 3.10: tijiao
        # waits for git through SIGCHLD instead of a pidfd (and git, like the
        # C library, falls back where it must). What that costs is the ratio
        # of the two ratios; the two are measured in turns of a few pairs, so
        # that a change in the machine's load meanwhile weighs on both alike.
        old_kernel = os.path.join(self.build, "old_kernel")
        # And against the least that any program committing for someone
        # else does (bench/commit_floor.c: its input into a private file,
        # git run on it and waited for, the file removed): tijiao's own cost
        # beyond being a process that starts git.
        floor = [os.path.join(self.build, "commit_floor"), git_path, "commit", "--amend"]
        runs = {"pidfd": ([], []), "old": ([], []), "floor": ([], [])}
        turn = 5
        for done in range(0, self.pairs, turn):
            for name, a_argv, prefix in (("pidfd", git_argv, []),
                                         ("old", git_argv, [old_kernel]),
                                         ("floor", floor, [])):
                # git's own output goes into a file, not the null device, as
                # tijiao's git's output goes into tijiao's pipe (git alone was
                # measured some 8% faster into the null device).
                a, b, _, _ = self.alternate([*prefix, *a_argv], [*prefix, self.tijiao, "-amend"],
                                            runs=min(turn, self.pairs - done),
                                            options=["--stdin", answers, "--stdout-a", summary],
                                            cwd=repo)
                runs[name][0].extend(a)
                runs[name][1].extend(b)
        floor_a, _ = runs["floor"]
        git_a, _ = runs["pidfd"]
        ratios = {}
        for name, (a, b) in runs.items():
            ratios[name] = statistics.median(y / x for x, y in zip(a, b))
            runs[name] = "medians %.2f ms / %.2f ms" % (statistics.median(b) * 1e3,
                                                        statistics.median(a) * 1e3)
        ratio, old_ratio = ratios["pidfd"], ratios["old"]
        self.row("1. scripted commit: tijiao -amend / git commit --amend -F", "%.3f" % ratio,
                 "<= 1.02", ratio <= 1.02, runs["pidfd"])
        self.row("1b. the same as on Linux 3.10 (old_kernel), tijiao waiting by SIGCHLD",
                 "%.3f" % old_ratio, "", True, runs["old"])
        self.row("1c. the SIGCHLD fallback: figure 1b / figure 1", "%.3f" % (old_ratio / ratio),
                 "<= 1.02", old_ratio / ratio <= 1.02, "ratios %.3f / %.3f" % (old_ratio, ratio))
        floor_ratio = ratios["floor"]
        self.row("1d. scripted commit: tijiao -amend / the least a wrapper does", "%.3f" % floor_ratio,
                 "<= 1.02", floor_ratio <= 1.02, runs["floor"])
        one_more = statistics.median(floor_a) / statistics.median(git_a)
        self.row("1e. that least wrapper / git commit --amend -F", "%.3f" % one_more, "", True,
                 "medians %.2f ms / %.2f ms" % (statistics.median(floor_a) * 1e3,
                                                statistics.median(git_a) * 1e3))

    def start_up(self):
        a, b, _, _ = self.alternate([os.path.join(self.build, "noop")], [self.tijiao, "-author"],
                                    runs=self.pairs * 5)
        ratio = statistics.median(y / x for x, y in zip(a, b))
        self.row("2. start-up: tijiao -author / static no-op", "%.3f" % ratio, "<= 1.15",
                 ratio <= 1.15, "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                                              statistics.median(a) * 1e6))

    def first_prompt(self):
        # In a repository: at a terminal, git is asked beside the first
        # prompt whether a commit can be made there at all.
        repo = self.mkdir("prompt-repo")
        subprocess.run(["git", "init", "-q"], cwd=repo, env=self.env, check=True)
        last_line = MENU_AND_PROMPT.rsplit("\n", 1)[1]
        a, b, _, _ = self.alternate(["/bin/echo", "-n", MENU_AND_PROMPT], [self.tijiao],
                                    runs=self.pairs * 5, options=["--pty", last_line], cwd=repo)
        more = statistics.median(b) - statistics.median(a)
        self.row("3. first prompt on a terminal: tijiao - /bin/echo", "%+.3f ms" % (more * 1e3),
                 "<= +0.5 ms", more <= 0.0005,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                                statistics.median(a) * 1e6))
        # Outside a repository: until git's refusal is on the terminal,
        # against git itself saying it for the same question. No target:
        # what lies between the two is tijiao's own start, which figure 2
        # holds to its floor.
        outside = self.mkdir("outside")
        env = dict(self.env, GIT_CEILING_DIRECTORIES=self.root)
        refusal = "fatal: not a git repository"
        git_path = shutil.which("git", path=self.env["PATH"])
        a, b, _, _ = self.alternate([git_path, "rev-parse", "--show-toplevel",
                                     "--absolute-git-dir"], [self.tijiao], runs=self.pairs * 5,
                                    options=["--pty", refusal], env=env, cwd=outside)
        more = statistics.median(b) - statistics.median(a)
        self.row("3b. refusal outside a repository: tijiao - git rev-parse",
                 "%+.3f ms" % (more * 1e3), "", True,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                                statistics.median(a) * 1e6))
        if not self.baseline:
            return
        # Against an earlier build of the program, in the same run.
        a, b, _, _ = self.alternate([self.baseline], [self.tijiao], runs=self.pairs * 5,
                                    options=["--pty", last_line], cwd=repo)
        more = statistics.median(b) - statistics.median(a)
        self.row("3c. first prompt on a terminal: tijiao - baseline build",
                 "%+.3f ms" % (more * 1e3), "<= +1.0 ms", more <= 0.001,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                                statistics.median(a) * 1e6))

    def scaling(self):
        fake_bin = self.mkdir("fakebin")
        os.symlink(os.path.join(self.build, "noop"), os.path.join(fake_bin, "git"))
        env = dict(self.env, PATH=fake_bin)
        sizes = [1 << 10, MIB] if self.smoke else [1 << 10, MIB, 64 * MIB, 256 * MIB]
        per_byte = {}
        for size in sizes:
            runs = max(3, self.pairs // 4) if size >= 64 * MIB else self.pairs
            path = os.path.join(self.root, "input")
            with open(path, "wb") as f:
                f.write(b"1\nscope\nsubject\n")
                block = b"x" * MIB
                left = size
                while left:
                    f.write(block[:min(left, MIB)])
                    left -= min(left, MIB)
                f.write(b"\n\n\n")
            copy = os.path.join(self.root, "copy")
            a, b, _, rss = self.alternate(["/bin/cat"], [self.tijiao], runs=runs, env=env,
                                          options=["--stdin", path, "--stdout-a", copy])
            os.remove(path)
            os.remove(copy)
            ratio = statistics.median(y / x for x, y in zip(a, b))
            label = "%d KiB" % (size >> 10) if size < MIB else "%d MiB" % (size >> 20)
            per_byte[size] = statistics.median(b) / size
            self.row("4. answer of %s: tijiao / cat into a file" % label, "%.2f" % ratio,
                     "", True,
                     "medians %.2f ms / %.2f ms" % (statistics.median(b) * 1e3,
                                                    statistics.median(a) * 1e3))
            if size >= MIB:
                limit = 2 * size + 16 * MIB
                self.row("4. answer of %s: peak memory / answer" % label,
                         "%.2f" % (rss / size), "<= 2 + 16 MiB/answer", rss <= limit,
                         "%.1f MiB" % (rss / MIB))
        if not self.smoke:
            growth = per_byte[256 * MIB] / per_byte[64 * MIB]
            self.row("4. growth: time per byte at 256 MiB / at 64 MiB", "%.2f" % growth,
                     "<= 1.5 (linear)", growth <= 1.5, "")

    def micro(self):
        out = subprocess.run([os.path.join(self.build, "micro_bench"), "--benchmark_format=json",
                              "--benchmark_min_time=%s" % ("0.01" if self.smoke else "0.2"),
                              "--benchmark_repetitions=%d" % (1 if self.smoke else 5),
                              "--benchmark_report_aggregates_only=%s" % (
                                  "false" if self.smoke else "true")],
                             capture_output=True, check=True).stdout
        for bm in json.loads(out)["benchmarks"]:
            if self.smoke or bm.get("aggregate_name") == "median":
                name = bm["run_name"] if "run_name" in bm else bm["name"]
                self.row("5. " + name, "%.2f GB/s" % (bm["bytes_per_second"] / 1e9), "", True,
                         "median of 5" if not self.smoke else "smoke")

    # --- the line editor on a pseudo-terminal -------------------------------

    def on_pty(self, argv, cwd, env=None):
        """Starts argv on a new pseudo-terminal; returns (pid, master)."""
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(argv[0], argv, env or self.env)
            finally:
                os._exit(127)
        return pid, master

    @staticmethod
    def read_until(master, wanted, seen=b"", timeout=10):
        """Reads until |wanted| has appeared after what |seen| held; returns
        what came after it."""
        deadline = time.monotonic() + timeout
        while wanted not in seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([master], [], [], left)[0]:
                raise RuntimeError("never saw %r; got %r" % (wanted, seen[-200:]))
            seen += os.read(master, 65536)
        return seen[seen.index(wanted) + len(wanted):]

    @staticmethod
    def write_while_reading(master, data, wanted, timeout=30):
        """Types |data| as a paste, taking in what the program shows
        meanwhile (its echo would otherwise fill the terminal and stop it),
        until |wanted| is shown."""
        os.set_blocking(master, False)
        seen = b""
        deadline = time.monotonic() + timeout
        while wanted not in seen:
            if time.monotonic() > deadline:
                raise RuntimeError("never saw %r; got %r" % (wanted, seen[-200:]))
            readable, writable, _ = select.select([master], [master] if data else [], [], 1)
            if readable:
                try:
                    seen += os.read(master, 65536)
                except BlockingIOError:
                    pass
            if writable:
                try:
                    data = data[os.write(master, data[:4096]):]
                except BlockingIOError:
                    pass
        os.set_blocking(master, True)

    @staticmethod
    def end(pid, master):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        os.close(master)

    def echo_times(self, argv, keys, cwd, ready=None):
        """Per key: time from writing it to its echo on the terminal."""
        pid, master = self.on_pty(argv, cwd)
        try:
            if ready:
                self.read_until(master, ready)
            times = []
            for i in range(keys):
                key = bytes([ord("a") + i % 26])
                start = time.perf_counter_ns()
                os.write(master, key)
                self.read_until(master, key)
                times.append(time.perf_counter_ns() - start)
            return times
        finally:
            self.end(pid, master)

    def editor(self):
        repo = self.mkdir("editor-repo")
        # At a terminal the program asks first whether it is in a work tree.
        subprocess.run(["git", "init", "-q"], cwd=repo, env=self.env, check=True)
        keys = 50 if self.smoke else 400
        # The kernel's own echo: a program that only waits, the terminal in
        # its usual cooked mode.
        kernel, ours = [], []
        for _ in range(2 if self.smoke else 5):
            kernel += self.echo_times(["/bin/sleep", "60"], keys, repo)
            ours += self.echo_times([self.tijiao], keys, repo, ready=b"(\xe5\xbf\x85\xe5\xa1\xab): ")
        more = (statistics.median(ours) - statistics.median(kernel)) / 1e6
        self.row("6. a key's echo on a terminal: tijiao - the kernel's echo", "%+.3f ms" % more,
                 "<= +1.0 ms", more <= 1.0,
                 "medians %.0f us / %.0f us" % (statistics.median(ours) / 1e3,
                                                statistics.median(kernel) / 1e3))
        paste = ("长文本 mixed with ASCII 第%d段。" * 3000 % tuple(range(3000)))[:64000].encode()
        times = []
        for _ in range(1 if self.smoke else 5):
            pid, master = self.on_pty([self.tijiao], repo)
            try:
                seen = self.read_until(master, b"): ")
                os.write(master, b"1\rs\rt\r")
                self.read_until(master, BODY_PROMPT, seen)
                start = time.perf_counter_ns()
                self.write_while_reading(master, paste + b"\r", BREAKING_PROMPT)
                times.append(time.perf_counter_ns() - start)
            finally:
                self.end(pid, master)
        took = statistics.median(times) / 1e9
        self.row("6. a 64,000-character paste into one answer, until the next prompt",
                 "%.3f s" % took, "<= 1 s", took <= 1.0, "median of %d" % len(times))
        # An answer many screens tall: what the keys that move or edit across
        # it write, the most of them.
        keys = [b"\x01", b"x", b"\x1b[C", b"\x1bf", b"\x05", b"y", b"\x7f", b"\x1b[D", b"\x0c",
                b"\x01", b"\x0b"]
        pid, master = self.on_pty([self.tijiao], repo)
        try:
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            seen = self.read_until(master, b"): ")
            os.write(master, b"1\rs\rt\r")
            self.read_until(master, BODY_PROMPT, seen)
            os.write(master, ("提交信息 parser，" * 1000)[:10000].encode())
            self.quiet_output(master)
            written = {}
            for key in keys:
                os.write(master, key)
                written[key] = max(written.get(key, 0), self.quiet_output(master))
        finally:
            self.end(pid, master)
        most = max(written.values())
        self.row("6. bytes a key writes in a 10,000-character answer at 80x24", "%d B" % most,
                 "<= 8 KB", most <= 8192,
                 "most of %d keys; Home %d B, a key typed at the start %d B" % (
                     len(keys), written[b"\x01"], written[b"x"]))

    def terminal_questions(self):
        """Typing 200 characters of Chinese with a few emoji, one key at a
        time, on a terminal that answers cursor position reports: how often
        the program asks, against the distinct clusters whose width
        terminals disagree on."""
        # In a repository: at a terminal, git is asked before the menu.
        repo = self.mkdir("questions-repo")
        subprocess.run(["git", "init", "-q"], cwd=repo, env=self.env, check=True)
        emoji = ["\U0001F44D\U0001F3FD", "\u2764\ufe0f",
                 "\U0001F468\u200d\U0001F469\u200d\U0001F467"]
        chinese = "提交信息的完整描述包括改动的原因和迁移方法"
        clusters = [emoji[(i // 40) % 3] if i % 40 == 20 else chinese[i % len(chinese)]
                    for i in range(200)]
        distinct = len({c for c in clusters if c in emoji})
        pid, master = self.on_pty([self.tijiao], repo)
        questions, before_first, plain, measured = 0, None, [], []
        try:
            fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            seen = self.read_until(master, b"): ")
            os.write(master, b"1\rs\rt\r")
            self.read_until(master, BODY_PROMPT, seen)
            for cluster in clusters:
                if cluster in emoji and before_first is None:
                    before_first = questions
                data = cluster.encode()
                start = time.perf_counter_ns()
                os.write(master, data)
                out, answered = b"", 0
                # Until the echo, answering every question on the way as a
                # terminal would (the column: two columns drawn).
                while True:
                    if not select.select([master], [], [], 10)[0]:
                        raise RuntimeError("no echo of %r; got %r" % (cluster, out[-200:]))
                    out += os.read(master, 65536)
                    asked = out.count(b"\x1b[6n")
                    if asked > answered:
                        os.write(master, b"\x1b[24;3R" * (asked - answered))
                        answered = asked
                    last = out.rfind(b"\x1b[6n")
                    if data in out[last + 4 if last >= 0 else 0:]:
                        break
                took = time.perf_counter_ns() - start
                questions += answered
                (measured if answered else plain).append(took)
        finally:
            self.end(pid, master)
        self.row("6. questions to the terminal typing 200 characters, 5 emoji (%d distinct)"
                 % distinct, "%d" % questions, "<= %d, none before" % distinct,
                 questions <= distinct and before_first == 0,
                 "none before the first emoji: %s; echo medians %.0f us plain, %.0f us asked" % (
                     "yes" if before_first == 0 else "no (%d)" % before_first,
                     statistics.median(plain) / 1e3,
                     statistics.median(measured) / 1e3 if measured else 0))

    @staticmethod
    def quiet_output(master, quiet=0.3):
        """How many bytes the program writes until it is quiet for |quiet| s."""
        count = 0
        while select.select([master], [], [], quiet)[0]:
            count += len(os.read(master, 65536))
        return count

    def suggestions(self):
        repo = self.mkdir("history-repo")
        commits = 2000 if self.smoke else 20000
        git = lambda *a, **k: subprocess.run(["git", *a], cwd=repo, env=self.env, check=True,
                                             capture_output=True, **k)
        git("init", "-q", "-b", "main")
        # fast-import makes the history in a moment; scopes repeat, and some
        # headers are of another layout.
        stream = []
        for i in range(commits):
            subject = ("feat(scope%d): change %d" % (i % 37, i) if i % 5 else "Merge %d" % i)
            data = subject.encode()
            stream.append(b"commit refs/heads/main\ncommitter B <b@x> %d +0000\n"
                          b"data %d\n%s\n" % (1700000000 + i, len(data), data))
        git("fast-import", "--quiet", input=b"".join(stream))
        newest = b"scope%d" % ((commits - 1) % 37)
        times = []
        for _ in range(3 if self.smoke else 20):
            pid, master = self.on_pty([self.tijiao], repo)
            try:
                seen = self.read_until(master, b"): ")
                os.write(master, b"1\r")
                seen = self.read_until(master, SCOPE_PROMPT, seen)
                start = time.perf_counter_ns()
                os.write(master, b"\x1b[A")
                self.read_until(master, newest, seen)
                times.append(time.perf_counter_ns() - start)
            finally:
                self.end(pid, master)
        took = statistics.median(times) / 1e6
        self.row("7. first Up at the scope question until the scope shows (%d commits)" % commits,
                 "%.1f ms" % took, "<= 50 ms", took <= 50, "median of %d" % len(times))

    def commit_msg_check(self):
        hook = os.path.join(self.mkdir("hooks"), "commit-msg")
        os.symlink(self.tijiao, hook)
        cases = [
            # git commit -m: no editor, the message as given.
            ("-m", {"GIT_EDITOR": ":"}, MESSAGE + b"\n"),
            # After the editor: git's comment block and a -v diff still in the file.
            ("editor, -v", {}, MESSAGE + b"\n\n# Please enter the commit message for your "
             b"changes. Lines starting\n# with '#' will be ignored.\n#\n# On branch main\n"
             b"# ------------------------ >8 ------------------------\n"
             b"# Do not modify or remove the line above.\ndiff --git a/f b/f\n" + b"+x\n" * 200),
        ]
        for name, extra, text in cases:
            message = self.write("COMMIT_EDITMSG", text)
            a, b, _, _ = self.alternate([os.path.join(self.build, "noop")], [hook, message],
                                        runs=self.pairs * 5, env=dict(self.env, **extra))
            ratio = statistics.median(y / x for x, y in zip(a, b))
            self.row("8. commit-msg check, valid message (%s) / static no-op" % name,
                     "%.3f" % ratio, "<= 1.2", ratio <= 1.2,
                     "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                                  statistics.median(a) * 1e6))

    def prepare_commit_msg_skip(self):
        # The hook's run on nearly every commit: git gives a SOURCE (-m, -F,
        # --amend, a merge, a rebase...), and the hook steps aside.
        hook = os.path.join(self.mkdir("prepare-hooks"), "prepare-commit-msg")
        os.symlink(self.tijiao, hook)
        message = self.write("PREPARE_EDITMSG", MESSAGE + b"\n")
        a, b, _, _ = self.alternate([os.path.join(self.build, "noop")], [hook, message, "message"],
                                    runs=self.pairs * 5, env=dict(self.env, GIT_EDITOR=":"))
        ratio = statistics.median(y / x for x, y in zip(a, b))
        self.row("9. prepare-commit-msg, a SOURCE given (skip) / static no-op", "%.3f" % ratio,
                 "<= 1.2", ratio <= 1.2,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                              statistics.median(a) * 1e6))

    def prepare_commit_msg_skip_npm(self):
        # The same skip through npm's command: node_modules/.bin's link to
        # the package's sh launcher, which finds the platform package's
        # program and runs it under the hook's name.
        root = self.mkdir("npm-project")
        launcher = os.path.join(ROOT, "packaging", "npm", "launcher.sh")
        name = "tijiao-prepare-commit-msg"
        for directory in ("node_modules/.bin", "node_modules/tijiao/bin",
                          "node_modules/@tijiao/linux-%s/bin" % NPM_CPU):
            os.makedirs(os.path.join(root, directory))
        shutil.copy(launcher, os.path.join(root, "node_modules/tijiao/bin", name))
        os.chmod(os.path.join(root, "node_modules/tijiao/bin", name), 0o755)
        shutil.copy(self.tijiao, os.path.join(root, "node_modules/@tijiao/linux-%s/bin" % NPM_CPU,
                                              name))
        command = os.path.join(root, "node_modules/.bin", name)
        os.symlink(os.path.join("..", "tijiao", "bin", name), command)
        bare = os.path.join(self.mkdir("npm-bare"), name)
        os.symlink(self.tijiao, bare)
        message = self.write("PREPARE_EDITMSG", MESSAGE + b"\n")
        a, b, _, _ = self.alternate([bare, message, "message"], [command, message, "message"],
                                    runs=self.pairs * 5, env=dict(self.env, GIT_EDITOR=":"))
        extra = statistics.median(y - x for x, y in zip(a, b))
        self.row("9b. the same through npm's sh launcher - the bare program",
                 "%+.3f ms" % (extra * 1e3), "", False,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                              statistics.median(a) * 1e6))

    def prepare_commit_msg_prompt(self):
        # A plain `git commit` at a person's terminal: before it asks, the
        # hook opens the terminal and walks /proc to see who began the session.
        hook = os.path.join(self.mkdir("prompt-hooks"), "prepare-commit-msg")
        os.symlink(self.tijiao, hook)
        message = self.write("PROMPT_EDITMSG", b"")
        # Both in a repository, as git runs its hook: at a terminal tijiao
        # asks git about it before the menu.
        repo = self.mkdir("prompt-hooks-repo")
        subprocess.run(["git", "init", "-q"], cwd=repo, env=self.env, check=True)
        a, b, _, _ = self.alternate([self.tijiao], [hook, message], runs=self.pairs * 5,
                                    options=["--session", "--pty", TEXTS["kTypePrompt"]],
                                    cwd=repo)
        more = statistics.median(b) - statistics.median(a)
        self.row("10. prepare-commit-msg first prompt - tijiao's first prompt",
                 "%+.3f ms" % (more * 1e3), "<= +1.0 ms", more <= 0.001,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                              statistics.median(a) * 1e6))

    def prepare_commit_msg_nobody(self):
        # Emacs, lefthook's runner: git leads the session on a pty of its
        # own; the hook opens the terminal, walks /proc and steps aside.
        hook = os.path.join(self.mkdir("nobody-hooks"), "prepare-commit-msg")
        os.symlink(self.tijiao, hook)
        message = self.write("NOBODY_EDITMSG", b"")
        a, b, _, _ = self.alternate([os.path.join(self.build, "noop")], [hook, message],
                                    runs=self.pairs * 5, options=["--leader", "git"])
        ratio = statistics.median(y / x for x, y in zip(a, b))
        self.row("11. prepare-commit-msg below git on its pty (steps aside) / static no-op",
                 "%.3f" % ratio, "<= 1.2", ratio <= 1.2,
                 "medians %.0f us / %.0f us" % (statistics.median(b) * 1e6,
                                              statistics.median(a) * 1e6))

    def scale(self):
        import scale  # noqa: E402  figure 12, in a file of its own
        sizes = [1000] if self.smoke else [1000, 100000]
        if self.scale_1m:
            sizes.append(1000000)
        scale.figure_12(self, sizes, TEXTS, MENU_AND_PROMPT, ANSWERS, MESSAGE)

    def pre_receive(self):
        """13. The server's check of every commit a push adds, as the range
        check of CI runs it (the same listing and reading), against git
        listing the same range and only counting it."""
        import make_repo  # noqa: E402  the generated repositories of figure 12
        n = 1000 if self.smoke else 100000
        repo = make_repo.make("commits-%d" % n)
        git_path = shutil.which("git", path=self.env["PATH"])
        root = subprocess.run([git_path, "rev-list", "--max-parents=0", "main"], cwd=repo,
                              env=self.env, check=True, capture_output=True).stdout.decode()
        commits = "%s..main" % root.strip()
        link = os.path.join(self.mkdir("pre-receive-bin"), "tijiao-pre-receive")
        os.symlink(self.tijiao, link)
        a, b, git_rss, rss = self.alternate([git_path, "rev-list", "--count", commits],
                                      [link, commits], runs=3 if self.smoke else 10, cwd=repo)
        git_s, mine_s = statistics.median(a), statistics.median(b)
        ratio = mine_s / git_s
        self.row("13. pre-receive check of %s commits: tijiao / git rev-list --count"
                 % format(n - 1, ","), "%.2f" % ratio, "<= 3", ratio <= 3,
                 "medians %.0f ms / %.0f ms; %.1f us / %.1f us a commit; peak %.1f MiB / "
                 "%.1f MiB (git's, which keeps each commit it formats)" % (
                     mine_s * 1e3, git_s * 1e3, mine_s / (n - 1) * 1e6, git_s / (n - 1) * 1e6,
                     rss / (1 << 20), git_rss / (1 << 20)))

    def table(self):
        lines = ["| figure | value | target | | note |", "|---|---|---|---|---|"]
        for what, figure, target, met, detail in self.rows:
            verdict = "" if not target else ("met" if met else "**missed**")
            lines.append("| %s | %s | %s | %s | %s |" % (what, figure, target, verdict, detail))
        return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--pairs", type=int, default=40)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--baseline", help="an earlier build's tijiao, for figure 3 to compare "
                        "the first prompt against")
    # --no-readme: its name from when the table stood in the README.
    parser.add_argument("--no-doc", "--no-readme", dest="no_doc", action="store_true")
    parser.add_argument("--scale-1m", action="store_true", help="figure 12 in repositories of "
                        "a million commits and files too (made once, some 90 s; then minutes)")
    parser.add_argument("--only", help="comma-separated figures to run, e.g. editor,suggestions "
                        "(implies --no-doc)")
    args = parser.parse_args()
    if args.smoke:
        args.pairs = min(args.pairs, 3)
    bench = Bench(args.build, args.pairs, args.smoke, args.baseline)
    bench.scale_1m = args.scale_1m
    figures = ["scripted_commit", "start_up", "first_prompt", "scaling", "micro", "editor",
               "terminal_questions", "suggestions", "commit_msg_check", "prepare_commit_msg_skip",
               "prepare_commit_msg_skip_npm", "prepare_commit_msg_prompt", "prepare_commit_msg_nobody", "scale",
               "pre_receive"]
    if args.only:
        figures = [f for f in figures if f in args.only.split(",")]
        args.no_doc = True
    try:
        for figure in figures:
            getattr(bench, figure)()
    finally:
        shutil.rmtree(bench.root, ignore_errors=True)
    table = bench.table()
    print()
    print(table)
    if not args.smoke and not args.no_doc:
        doc = os.path.join(ROOT, "doc", "benchmarks.md")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        start, end = "<!-- bench:start -->", "<!-- bench:end -->"
        if start in text and end in text:
            head, rest = text.split(start, 1)
            _, tail = rest.split(end, 1)
            stamp = ("Measured %s on %d cores: %d pairs for figure 1 and for answers up to "
                     "1 MiB, %d for figures 2, 3 and 8 to 11, %d for the larger answers." % (
                         time.strftime("%Y-%m-%d"), os.cpu_count(), args.pairs,
                         args.pairs * 5, max(3, args.pairs // 4)))
            text = head + start + "\n" + stamp + "\n\n" + table + "\n" + end + tail
            with open(doc, "w", encoding="utf-8") as f:
                f.write(text)
            print("\nwritten into doc/benchmarks.md")


if __name__ == "__main__":
    main()
