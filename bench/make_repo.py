#!/usr/bin/env python3
"""Generated repositories for measuring at scale, made with `git fast-import`
and kept, so that a second run takes none of the time:

  commits-N  N commits on main, one file changed by each, their subjects in
             tijiao's layout with 37 scopes (every fifth a merge-like
             subject of another layout)
  files-N    two commits: a README, then N files more (1,000 to a folder,
             each of its own content); the index holds HEAD's N+1 files.
             The work tree is left empty (a million files would take
             gigabytes), which git commit and git diff --cached do not mind.

Usage: bench/make_repo.py [--cache DIR] KIND-N...   (e.g. commits-100000 files-1000)
Prints the path of each repository; DIR is build-bench/scale-repos unless told.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CACHE = os.path.join(ROOT, "build-bench", "scale-repos")
# Commits and their files from a fixed date on, a second apart, so that a
# repository made again is the same one.
EPOCH = 1700000000
ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent",
       "GIT_CONFIG_NOSYSTEM": "1", "LANG": "C.UTF-8"}


def commit_header(ref, when, subject, parent=None):
    data = subject.encode()
    header = b"commit %s\ncommitter Bench <bench@example.com> %d +0000\ndata %d\n%s\n" % (
        ref.encode(), when, len(data), data)
    if parent:
        header += b"from %s\n" % parent.encode()
    return header


def commits_stream(count):
    """Yields the fast-import stream of |count| commits, a piece at a time."""
    for i in range(count):
        subject = "feat(scope%d): change %d" % (i % 37, i) if i % 5 else "Merge %d" % i
        content = b"change %d\n" % i
        yield (commit_header("refs/heads/main", EPOCH + i, subject)
               + b"M 100644 inline f\ndata %d\n%s\n" % (len(content), content))


def files_stream(count):
    readme = b"generated for benchmarks\n"
    yield (commit_header("refs/heads/main", EPOCH, "chore(repo): start")
           + b"M 100644 inline README\ndata %d\n%s\n" % (len(readme), readme))
    piece = [commit_header("refs/heads/main", EPOCH + 1, "feat(import): %d files" % count)]
    for i in range(count):
        content = b"file %d\n" % i
        piece.append(b"M 100644 inline d%04d/f%d\ndata %d\n%s\n" % (
            i // 1000, i, len(content), content))
        if len(piece) >= 10000:
            yield b"".join(piece)
            piece = []
    yield b"".join(piece)


def make(name, cache=CACHE):
    """The repository |name| (KIND-N), made unless it is there already."""
    kind, _, size = name.partition("-")
    if kind not in ("commits", "files") or not size.isdigit():
        raise SystemExit("not a repository kind: %r (commits-N or files-N)" % name)
    path = os.path.join(cache, name)
    done = os.path.join(path, ".git", "made-by-bench")
    if os.path.exists(done):
        return path
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    git = lambda *a, **k: subprocess.run(["git", *a], cwd=path, env=ENV, check=True, **k)
    git("init", "-q", "-b", "main")
    git("config", "user.name", "Bench")
    git("config", "user.email", "bench@example.com")
    stream = commits_stream(int(size)) if kind == "commits" else files_stream(int(size))
    # With the C library's usual settings, fast-import spends most of its
    # time growing and shrinking the heap (brk) for every blob: 25 times
    # slower at 20,000 files. A larger pad keeps the heap grown.
    importer = subprocess.Popen(["git", "fast-import", "--quiet"], cwd=path,
                                env=dict(ENV, MALLOC_TOP_PAD_=str(256 << 20)),
                                stdin=subprocess.PIPE)
    for piece in stream:
        importer.stdin.write(piece)
    importer.stdin.close()
    if importer.wait() != 0:
        raise SystemExit("git fast-import failed in %s" % path)
    # The index as a checkout leaves it; the work tree only for the few
    # files of the commits kind.
    git("read-tree", "HEAD")
    if kind == "commits":
        git("checkout-index", "-a", "-f")
    with open(done, "w") as f:
        f.write("%s\n" % name)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cache", default=CACHE)
    parser.add_argument("names", nargs="+", metavar="KIND-N")
    args = parser.parse_args()
    for name in args.names:
        print(make(name, args.cache), flush=True)


if __name__ == "__main__":
    sys.exit(main())
