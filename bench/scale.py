"""Figure 12: tijiao at scale, in repositories of 1,000 to 1,000,000 commits
and files (bench/make_repo.py), each figure side by side with git's own
command for the same work, as ratios of medians."""
import os
import shutil
import statistics
import subprocess
import time

import make_repo

HOOK_LINES = 1_000_000  # 50 MB of a chatty hook's output


def timed(bench, a, b, runs, options=(), env=None, cwd=None):
    """Like Bench.alternate, with CPU times too: {"a": [s], "b": [s],
    "rss_a": [bytes], ..., "cpu_a": [s], ...}."""
    out = subprocess.run([bench.timer, *options, str(runs), "--", *a, "--", *b],
                         capture_output=True, env=env or bench.env, cwd=cwd or bench.root,
                         check=True).stdout.decode()
    got = {}
    for line in out.splitlines():
        key, value = line.split()
        scale = 1024 if key.startswith("rss") else 1e-9
        got.setdefault(key, []).append(int(value) * scale)
    return got


def ratio_row(bench, what, got, unit="ms"):
    a, b = statistics.median(got["a"]), statistics.median(got["b"])
    factor = 1e3 if unit == "ms" else 1e6
    bench.row(what, "%.3f" % (b / a), "", True,
              "medians %.2f %s / %.2f %s" % (b * factor, unit, a * factor, unit))


def label(n):
    return {1000: "1k", 100000: "100k", 1000000: "1M"}.get(n, str(n))


def pty_pair(bench, a, text_a, b, text_b, runs, cwd, options=()):
    """a until |text_a| and b until |text_b| are on a pseudo-terminal, in
    turns of a few runs each, so that a change in the machine's load weighs
    on both alike: {"a": [s], "b": [s]}."""
    got = {"a": [], "b": []}
    turn = 5
    for done in range(0, runs, turn):
        count = min(turn, runs - done)
        for key, argv, text in (("a", a, text_a), ("b", b, text_b)):
            one = timed(bench, argv, argv, (count + 1) // 2, cwd=cwd,
                        options=[*options, "--pty", text])
            got[key] += one["a"] + one["b"]
    return got


def figure_12(bench, sizes, texts, menu_and_prompt, answers, message):
    git_path = shutil.which("git", path=bench.env["PATH"])
    runs = 3 if bench.smoke else max(5, bench.pairs // 2)
    prompt = menu_and_prompt.rsplit("\n", 1)[1]
    answers = bench.write("scale-answers", answers)
    message = bench.write("scale-message", message + b"\n")
    hooks = bench.mkdir("scale-hooks")
    for name in ("commit-msg", "prepare-commit-msg"):
        os.symlink(bench.tijiao, os.path.join(hooks, name))
    editmsg = bench.write("SCALE_EDITMSG", b"")
    for n in sizes:
        commits = make_repo.make("commits-%d" % n)
        files = make_repo.make("files-%d" % n)
        rev_parse = [git_path, "rev-parse", "--show-toplevel", "--absolute-git-dir"]
        for kind, repo in (("commits", commits), ("files", files)):
            # The first prompt against the repository check's own git, both
            # on a pseudo-terminal until their text is there.
            got = pty_pair(bench, rev_parse, os.path.join(repo, ".git"), [bench.tijiao], prompt,
                           runs * 5, repo)
            ratio_row(bench, "12. first prompt, %s %s: tijiao / git rev-parse" % (
                label(n), kind), got)
        # -amend reads HEAD's message too, beside the repository check.
        got = timed(bench, [bench.tijiao], [bench.tijiao, "-amend"], runs * 5, cwd=commits,
                    options=["--pty", texts["kTypePrompt"]])
        ratio_row(bench, "12. first prompt, %s commits: -amend / plain" % label(n), got)
        # The hooks, as git runs them: commit-msg on a valid message against
        # git's own clean-up of it; prepare-commit-msg at a person's terminal
        # (its first prompt) against the repository check's git on the same
        # kind of terminal.
        got = timed(bench, [git_path, "stripspace", "-s"],
                    [os.path.join(hooks, "commit-msg"), message], runs * 5, cwd=files,
                    options=["--stdin", message], env=dict(bench.env, GIT_EDITOR=":"))
        ratio_row(bench, "12. commit-msg hook, %s files: tijiao / git stripspace -s" % label(n),
                  got, unit="us")
        got = pty_pair(bench, rev_parse, os.path.join(files, ".git"),
                       [os.path.join(hooks, "prepare-commit-msg"), editmsg],
                       texts["kTypePrompt"], runs * 5, files, options=["--session"])
        ratio_row(bench, "12. prepare-commit-msg first prompt, %s files: tijiao / git rev-parse"
                  % label(n), got)
        scope_scan(bench, commits, n, texts, runs * 2)
        staged_check(bench, files, n, prompt, texts, runs)
        big_import(bench, files, n, answers, message, runs)
    chatty_hook(bench, answers, message, runs)


def scope_scan(bench, repo, n, texts, runs):
    """The scope question reached at once (the type answered as soon as it
    is asked, so that the scan of the history may still run), then, in
    turns: a key alone, the same key right after Up (until its echo), and
    Up alone (until the newest scope shows, or a second without it)."""
    scope_prompt = texts["kScopePrompt"].encode()
    newest = b"scope%d" % ((n - 1) % 37)
    got = {"plain": [], "after_up": [], "scope": []}
    missed = 0
    for i in range(runs * 3):
        kind = ("plain", "after_up", "scope")[i % 3]
        pid, master = bench.on_pty([bench.tijiao], repo)
        try:
            seen = bench.read_until(master, texts["kTypePrompt"].encode())
            os.write(master, b"1\r")
            seen = bench.read_until(master, scope_prompt, seen)
            keys, wanted = {"plain": (b"x", b"x"), "after_up": (b"\x1b[Ax", b"x"),
                            "scope": (b"\x1b[A", newest)}[kind]
            start = time.perf_counter_ns()
            os.write(master, keys)
            try:
                bench.read_until(master, wanted, seen, timeout=1)
                got[kind].append((time.perf_counter_ns() - start) / 1e9)
            except RuntimeError:
                if kind != "scope":
                    raise
                missed += 1
        finally:
            bench.end(pid, master)
    ratio_row(bench, "12. a key right after Up at the scope question, %s commits: "
              "its echo / the same key alone" % label(n), {"a": got["plain"], "b": got["after_up"]})
    shown = statistics.median(got["scope"]) * 1e3 if got["scope"] else float("nan")
    bench.row("12. Up at the scope question until the newest scope shows, %s commits" % label(n),
              "%.1f ms" % shown, "", True, "median of %d; none within 1 s in %d of %d" % (
                  len(got["scope"]), missed, runs))


def staged_check(bench, repo, n, prompt, texts, runs):
    # A person reads the menu and answers the first question after a second;
    # meanwhile, tijiao may ask git whether anything is staged. Its cost
    # with all it started, until the second question is there, against git
    # answering that question alone.
    keys = ["--pty", prompt, "--linger", "1000", "--keys", "1\r",
            "--until", texts["kScopePrompt"]]
    mine = timed(bench, [bench.tijiao], [bench.tijiao], max(1, runs // 2), cwd=repo,
                 options=keys)
    git = timed(bench, [os.path.join(bench.build, "noop")],
                [shutil.which("git", path=bench.env["PATH"]), "diff", "--cached", "--quiet"],
                runs, cwd=repo)
    cpu = statistics.median(mine["cpu_a"] + mine["cpu_b"])
    rss = max(mine["rss_a"] + mine["rss_b"])
    git_cpu, git_rss = statistics.median(git["cpu_b"]), max(git["rss_b"])
    bench.row("12. staged check, %s files: tijiao's CPU to the 2nd question / git diff --cached"
              % label(n), "%.3f" % (cpu / git_cpu), "", True,
              "CPU %.1f ms / %.1f ms; peak %.1f MiB / %.1f MiB" % (
                  cpu * 1e3, git_cpu * 1e3, rss / (1 << 20), git_rss / (1 << 20)))


def amend_pair(bench, repo, answers, message, runs):
    """tijiao -amend (answers on stdin) against git commit --amend -F (its
    output into a file) in |repo|, put back as it was afterwards."""
    head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=repo, env=bench.env, check=True,
                          capture_output=True).stdout.strip()
    try:
        return timed(bench, [shutil.which("git", path=bench.env["PATH"]), "commit", "--amend",
                             "-F", message], [bench.tijiao, "-amend"], runs, cwd=repo,
                     options=["--stdin", answers, "--stdout-a",
                              os.path.join(bench.root, "git-summary")])
    finally:
        subprocess.run(["git", "update-ref", "refs/heads/main", head], cwd=repo, env=bench.env,
                       check=True)


def memory_note(got):
    return "; peak %.1f MiB / %.1f MiB" % (max(got["rss_b"]) / (1 << 20),
                                           max(got["rss_a"]) / (1 << 20))


def big_import(bench, repo, n, answers, message, runs):
    # Amending the commit that added the n files: git prints a "create
    # mode" line for each.
    got = amend_pair(bench, repo, answers, message, max(1, runs // 2) if n >= 1000000 else runs)
    a, b = statistics.median(got["a"]), statistics.median(got["b"])
    bench.row("12. relay, amending an import of %s files: tijiao / git commit --amend -F"
              % label(n), "%.3f" % (b / a), "", True,
              "medians %.1f ms / %.1f ms" % (b * 1e3, a * 1e3) + memory_note(got))


def chatty_hook(bench, answers, message, runs):
    repo = bench.mkdir("chatty-repo")
    git = lambda *a: subprocess.run(["git", *a], cwd=repo, env=bench.env, check=True,
                                    capture_output=True)
    git("init", "-q", "-b", "main")
    git("config", "user.name", "Bench")
    git("config", "user.email", "bench@example.com")
    bench.write("chatty-repo/f", b"x\n")
    git("add", "f")
    git("commit", "-q", "-m", "start")
    hook = os.path.join(repo, ".git", "hooks", "pre-commit")
    os.makedirs(os.path.dirname(hook), exist_ok=True)
    # Written as fast as cat writes, as git itself writes a large summary:
    # a reader slower than the writer is where a relay shows its cost.
    said = bench.write("chatty-output", b"".join(
        b"hook line %07d of forty-nine bytes, say so ...\n" % i for i in range(HOOK_LINES)))
    with open(hook, "w") as f:
        f.write("#!/bin/sh\nexec cat %s\n" % said)
    os.chmod(hook, 0o755)
    got = amend_pair(bench, repo, answers, message, runs)
    a, b = statistics.median(got["a"]), statistics.median(got["b"])
    bench.row("12. relay of a hook's 50 MB: tijiao -amend / git commit --amend -F",
              "%.3f" % (b / a), "", True,
              "medians %.1f ms / %.1f ms" % (b * 1e3, a * 1e3) + memory_note(got))
