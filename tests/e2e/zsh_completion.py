"""zsh's completion of tijiao, as a user of an installed copy meets it: an
interactive zsh whose function path is zsh's own, each directory of it taken
under the root that the copy was installed (or unpacked) into, so that a
completion is found only where this zsh really looks.

As a program: zsh_completion.py ROOT exits 0 when every case completes."""

import os
import pty
import select
import subprocess
import sys
import time

# What is typed, and the line zsh must make of it with Tab.
CASES = (
    ("tijiao -am", "tijiao -amend "),
    ("git-tijiao -au", "git-tijiao -author "),
    ("git tijiao -am", "git tijiao -amend "),
)


def default_fpath():
    """The directories zsh looks in for functions, before any set-up."""
    result = subprocess.run(["zsh", "-f", "-c", "print -rl -- $fpath"], capture_output=True,
                            check=True, timeout=30)
    return result.stdout.decode().split("\n")[:-1]


def read_until(fd, wanted, seen, timeout=30):
    """Reads |fd| until |wanted| has come; returns what follows it."""
    wanted = wanted.encode()
    deadline = time.monotonic() + timeout
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("zsh never showed %r; it showed %r" % (wanted, seen))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError("zsh ended before %r: %r" % (wanted, seen))
            seen += chunk
    return seen[seen.index(wanted) + len(wanted):]


def check_completion(root, path, home):
    """Completes every case in an interactive zsh with the function path of
    zsh's own directories under |root| (then zsh's own, for git's
    completion), the commands found through |path|. Raises AssertionError
    with what zsh showed when one does not complete."""
    fpath = [root + d for d in default_fpath()] + default_fpath()
    setup = "PS1='%%'; fpath=(%s); autoload -U compinit; compinit -u -D" % (
        " ".join("'%s'" % d for d in fpath))
    complete_cases(["zsh", "-f", "-i"], setup, path, home)


def check_completion_with_zshrc(zshrc, path, home):
    """Completes every case in an interactive zsh started as a user's is,
    reading the system's start-up files and then |zshrc| as the user's
    ~/.zshrc (with |home| as HOME), the commands found through |path|."""
    with open(os.path.join(home, ".zshrc"), "w", encoding="utf-8") as f:
        f.write(zshrc)
    complete_cases(["zsh", "-i"], "PS1='%'", path, home)


def complete_cases(argv, setup, path, home):
    """Runs |argv| (an interactive zsh) at a terminal, sends it the |setup|
    line, then types each case followed by Tab; raises AssertionError with
    what zsh showed when one does not complete."""
    env = {"PATH": path, "HOME": home, "TERM": "dumb", "ZDOTDIR": home}
    pid, master = pty.fork()
    if pid == 0:
        os.execvpe(argv[0], argv, env)
    try:
        os.write(master, (setup + "; echo READY\n").encode())
        seen = read_until(master, "READY\r\n", b"")
        for typed, completed in CASES:
            os.write(master, typed.encode() + b"\t")
            seen = read_until(master, completed[len(typed):], seen)
            os.write(master, b"\x15")  # Ctrl-U: the line cleared for the next case
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(master)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: zsh_completion.py ROOT")
    root = os.path.abspath(sys.argv[1])
    home = os.path.join(root, ".zsh-home")
    os.makedirs(home, exist_ok=True)
    # The installed programs come first, as they would in /usr/bin.
    path = os.pathsep.join([root + "/usr/bin", root + "/usr/local/bin", os.environ["PATH"]])
    try:
        check_completion(root, path, home)
    except AssertionError as failure:
        sys.exit("zsh completion under %s: %s" % (root, failure))
    print("zsh completion under %s: %s: ok" % (root, ", ".join(t for t, _ in CASES)))


if __name__ == "__main__":
    main()
