#!/usr/bin/env python3
"""A full scripted commit with tijiao against bare git doing the same commit.

In one scratch repository, alternately runs
  tijiao -amend            (the six answers on standard input)
  git commit --amend -F F  (F holding the very message tijiao writes)
both started the same way (stdin from a file, stdout and stderr discarded),
and prints the median of the per-pair time ratios.

Usage: bench/scripted_commit.py [--pairs N] [--tijiao PATH]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ANSWERS = b"2\nparser\nhandle empty input\n\n\n#7\n"
MESSAGE = b"fix(parser): handle empty input\n\nCloses fix #7"


def timed(argv, stdin_path, cwd, env):
    with open(stdin_path, "rb") as stdin:
        start = time.perf_counter()
        status = subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=cwd, env=env).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s exited with %d" % (argv[0], status))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=40)
    parser.add_argument("--tijiao", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "build", "tijiao"))
    args = parser.parse_args()
    tijiao = os.path.abspath(args.tijiao)

    root = tempfile.mkdtemp(prefix="tijiao-bench-")
    try:
        repo = os.path.join(root, "repo")
        os.mkdir(repo)
        env = {"PATH": os.environ["PATH"], "HOME": root, "GIT_CONFIG_NOSYSTEM": "1",
               "TMPDIR": root, "LANG": "C.UTF-8"}
        git = lambda *a: subprocess.run(["git", *a], cwd=repo, env=env, check=True,
                                        capture_output=True)
        git("init", "-q")
        git("config", "user.name", "Bench")
        git("config", "user.email", "bench@example.com")
        with open(os.path.join(repo, "f"), "w") as f:
            f.write("x\n")
        git("add", "f")
        git("commit", "-q", "-m", "start")

        answers = os.path.join(root, "answers")
        message = os.path.join(root, "message")
        with open(answers, "wb") as f:
            f.write(ANSWERS)
        with open(message, "wb") as f:
            f.write(MESSAGE)

        tijiao_argv = [tijiao, "-amend"]
        git_argv = [shutil.which("git", path=env["PATH"]), "commit", "--amend", "-F", message]
        for _ in range(3):  # warm the caches
            timed(tijiao_argv, answers, repo, env)
            timed(git_argv, answers, repo, env)
        ratios, t_times, g_times = [], [], []
        for i in range(args.pairs):
            if i % 2 == 0:
                t = timed(tijiao_argv, answers, repo, env)
                g = timed(git_argv, answers, repo, env)
            else:
                g = timed(git_argv, answers, repo, env)
                t = timed(tijiao_argv, answers, repo, env)
            t_times.append(t)
            g_times.append(g)
            ratios.append(t / g)
        print("pairs: %d" % args.pairs)
        print("median tijiao -amend:          %.2f ms" % (statistics.median(t_times) * 1e3))
        print("median git commit --amend -F:  %.2f ms" % (statistics.median(g_times) * 1e3))
        print("median ratio (per pair):       %.3f" % statistics.median(ratios))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
