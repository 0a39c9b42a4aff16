"""A real terminal emulator for the tests: tmux on a private socket, with
send-keys to type and capture-pane to read what a person would see."""

import fcntl
import os
import shlex
import struct
import subprocess
import termios
import time
import unicodedata


def char_width(ch):
    """Columns a character takes, as terminals count them."""
    if unicodedata.combining(ch) or unicodedata.category(ch) in ("Mn", "Me", "Cf"):
        return 0 if ch != "\u00ad" else 1
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


def layout(text, cols):
    """The rows |text| takes on a terminal |cols| wide when drawn from column
    0: a character that does not fit on its row starts the next one."""
    rows, row, col = [], "", 0
    for ch in text:
        w = char_width(ch)
        if col + w > cols:
            rows.append(row)
            row, col = "", 0
        row += ch
        col += w
    rows.append(row)
    return rows


class Tmux:
    """One tmux server and session of its own, running |command| in a pane
    |width| columns wide."""

    def __init__(self, test, command, env, cwd, width=80, height=24):
        self.socket = os.path.join(test.root, "tmux.sock")
        self.width, self.height = width, height
        conf = os.path.join(test.root, "tmux.conf")
        with open(conf, "w") as f:
            # A pane that stays after its program ends, so its last screen
            # can still be read; a window whose size only the test sets.
            f.write("set -g remain-on-exit on\n"
                    "set -g history-limit 0\nset -g status off\n")
        self.env = dict(env)
        self.env.pop("TMUX", None)
        self.run("-f", conf, "new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                 "-c", cwd, command)
        test.addCleanup(self.kill)

    def run(self, *args):
        return subprocess.run(["tmux", "-u", "-S", self.socket, *args], env=self.env, check=True,
                              capture_output=True, timeout=30).stdout.decode()

    def kill(self):
        subprocess.run(["tmux", "-u", "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=30)

    def keys(self, *keys):
        """Presses tmux's named keys (Left, C-a, M-b, Enter, ...)."""
        self.run("send-keys", "-t", "t", *keys)

    def type(self, text):
        """Types |text| literally, as one burst of keys."""
        self.run("send-keys", "-t", "t", "-l", text)

    def bytes(self, data):
        """Sends raw bytes, as a terminal would for some key."""
        self.run("send-keys", "-t", "t", "-H", *["%02x" % b for b in data])

    def paste(self, text, scratch=None, bracketed=False, as_is=False):
        """Pastes |text| as a terminal paste does (line feeds sent as CR,
        unless |as_is|), between bracketed-paste markers if |bracketed| and
        the program asked for them. A long text goes through a file in
        |scratch|."""
        if scratch:
            path = os.path.join(scratch, "paste")
            with open(path, "w") as f:
                f.write(text)
            self.run("load-buffer", "-b", "p", path)
        else:
            self.run("set-buffer", "-b", "p", "--", text)
        flags = ["-d"] + (["-p"] if bracketed else []) + (["-r"] if as_is else [])
        self.run("paste-buffer", "-b", "p", "-t", "t", *flags)

    def title(self):
        """The pane's title, as a program may set it (OSC 0 or 2)."""
        return self.run("display-message", "-p", "-t", "t", "#{pane_title}").rstrip("\n")

    def resize(self, width, height=None):
        """Resizes the window, and waits until the program's terminal has
        the new size: tmux rewraps its own screen at once, but tells the
        program (sets its terminal's size, which sends SIGWINCH) up to
        250 ms later after an earlier resize. A key typed meanwhile would be
        drawn for the old width, on a screen of the new one."""
        self.width = width
        height = height or self.height
        self.run("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
        tty = self.run("display-message", "-p", "-t", "t", "#{pane_tty}").strip()
        deadline = time.monotonic() + 30
        while self.tty_size(tty) != (width, height):
            if time.monotonic() > deadline:
                raise AssertionError("tmux did not give the program a %dx%d terminal"
                                     % (width, height))
            time.sleep(0.01)

    @staticmethod
    def tty_size(path):
        """(columns, rows) of the terminal device |path|."""
        fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            rows, cols, _, _ = struct.unpack(
                "HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))
        finally:
            os.close(fd)
        return cols, rows

    def rows(self):
        """The screen's rows, without trailing blanks."""
        return self.run("capture-pane", "-p", "-t", "t").rstrip("\n").split("\n")

    def screen(self):
        return "\n".join(self.rows())

    def cursor(self):
        x, y = self.run("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def wait_for(self, predicate, what, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if predicate(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, screen))
            time.sleep(0.02)

    def wait_text(self, text, timeout=30):
        """Waits until |text| is on the screen (a screen row does not show
        the blanks at its end, so neither need |text|)."""
        text = text.rstrip()
        return self.wait_for(lambda s: text in s.replace("\n", ""), repr(text), timeout)

    def dead(self):
        return self.run("display-message", "-p", "-t", "t", "#{pane_dead}").strip() == "1"


def wrapper(bin_path, log_dir, args=(), trap_signals=False, prefix=()):
    """A shell command that records the terminal's modes before and after
    running tijiao (after |prefix|, such as env and its settings), its exit
    status, and whether the shell lived on."""
    q = shlex.quote
    lines = ["ulimit -c 0"]
    if trap_signals:
        # The caller, in tijiao's process group, notes each signal it gets.
        signals = q(os.path.join(log_dir, "caller_signals"))
        lines.append("trap 'echo INT >> %s' INT" % signals)
        lines.append("trap 'echo QUIT >> %s' QUIT" % signals)
    lines += [
        "stty -g > %s" % q(os.path.join(log_dir, "stty_before")),
        " ".join(q(a) for a in [*prefix, bin_path, *args]),
        "echo $? > %s" % q(os.path.join(log_dir, "status")),
        "stty -g > %s" % q(os.path.join(log_dir, "stty_after")),
        "echo caller-survived > %s" % q(os.path.join(log_dir, "survived")),
    ]
    return "sh -c %s" % q("; ".join(lines))


class WrapperLog:
    """What wrapper() records, read back by a test case that keeps its log
    directory in self.log and its Tmux in self.tmux."""

    def logged_text(self, name):
        path = os.path.join(self.log, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def written(self, name):
        """Whether the shell has written the line |name| holds: the file is
        there from the redirection on, before the command has written it."""
        return (self.logged_text(name) or "").endswith("\n")

    def wait_status(self, timeout=30):
        """The exit status of the command the wrapper ran, once the shell
        has gone on after it."""
        deadline = time.monotonic() + timeout
        while not self.written("survived"):
            if time.monotonic() > deadline:
                raise AssertionError("the command did not end; screen:\n" + self.tmux.screen())
            time.sleep(0.02)
        return int(self.logged_text("status"))

    def assertModesRestored(self):
        before, after = self.logged_text("stty_before"), self.logged_text("stty_after")
        self.assertIsNotNone(before)
        self.assertEqual(before, after, "the terminal's modes were not put back")
