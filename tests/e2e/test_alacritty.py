"""tijiao in alacritty itself, on the shared Xvfb.

alacritty 0.11 has no way to read its screen while it runs (alacritty msg
only opens windows and sets options), so the matrix of emulators cannot
drive it. What can be read is the grid its --ref-test mode writes as it
closes: the cells it really holds, without the cursor. So a case here types
(TIOCSTI on alacritty's pty: typed, as the keyboard would), resizes the X
window, follows what the program did by its trace, and reads the screen
once, after the program and the shell ended."""

import ctypes
import fcntl
import json
import os
import shutil
import struct
import subprocess
import termios
import time
import unittest

import xvfb
from harness import BIN, SCOPE_PROMPT, SUBJECT_PROMPT, TYPE_PROMPT, ScratchTest
from marks import measures
from skips import require
from tmux_screen import layout, wrapper

# Bits of a cell's flags in the grid alacritty 0.11 writes: a cell that
# only holds the second column of a wide character before it, or the blank
# left at a row's end before a wide character that did not fit.
WIDE_CHAR_SPACER = 64
LEADING_WIDE_CHAR_SPACER = 1024


def _x11():
    lib = ctypes.CDLL("libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [
        ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + [
        ctypes.POINTER(ctypes.c_uint)] * 4
    lib.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return lib


class AlacrittyTest(ScratchTest):
    def start(self):
        require(self, shutil.which("alacritty") and shutil.which("Xvfb"), "alacritty")
        self.stage()
        self.display = xvfb.display(os.environ.get("TIJIAO_XVFB_DIR", ""))
        if not self.display:
            where = os.path.join(self.root, "xvfb")
            xvfb.start(where)
            self.addCleanup(xvfb.stop, where)
            self.display = xvfb.display(where)
        self.log = self.mkdir("termlog")
        self.ref = self.mkdir("alacritty")
        self.trace = os.path.join(self.root, "trace")
        info = os.path.join(self.root, "window")
        command = 'echo "$ALACRITTY_WINDOW_ID $(tty)" > %s; %s' % (
            info, wrapper(BIN, self.log, prefix=["env", "TIJIAO_TRACE=" + self.trace]))
        self.process = subprocess.Popen(
            ["alacritty", "--ref-test", "-o", "scrolling.history=0",
             "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=24",
             "--working-directory", self.repo, "-e", "sh", "-c", command],
            cwd=self.ref, env=dict(self.env, DISPLAY=self.display), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop)
        self.wait(lambda: os.path.exists(info) and open(info).read().endswith("\n"),
                  "alacritty's shell")
        window, tty = open(info).read().split()
        self.window = int(window)
        self.tty = os.open(tty, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, self.tty)
        self.x = _x11()
        self.dpy = self.x.XOpenDisplay(self.display.encode())
        self.addCleanup(self.x.XCloseDisplay, self.dpy)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)

    def wait(self, predicate, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.02)

    def traced(self, text):
        try:
            with open(self.trace, encoding="utf-8", errors="replace") as f:
                return f.read().count(text)
        except FileNotFoundError:
            return 0

    def type(self, text):
        for byte in text.encode():
            fcntl.ioctl(self.tty, termios.TIOCSTI, bytes([byte]))

    def resize(self, cols):
        root, pos = ctypes.c_ulong(), [ctypes.c_int() for _ in range(2)]
        size = [ctypes.c_uint() for _ in range(4)]
        self.x.XGetGeometry(self.dpy, self.window, ctypes.byref(root),
                            *[ctypes.byref(v) for v in pos], *[ctypes.byref(v) for v in size])
        _, old_cols, _, _ = struct.unpack(
            "HHHH", fcntl.ioctl(self.tty, termios.TIOCGWINSZ, bytes(8)))
        cell = size[0].value // old_cols
        self.x.XResizeWindow(self.dpy, self.window, cell * cols, size[1].value)
        self.x.XSync(self.dpy, 0)

    def grid(self):
        """The rows alacritty held when it closed, top first."""
        with open(os.path.join(self.ref, "grid.json")) as f:
            grid = json.load(f)
        raw = grid["raw"]
        inner, zero = raw["inner"], raw["zero"]
        count = len(inner)
        rows = []
        for order in (lambda i: inner[(zero + i) % count],
                      lambda i: inner[(zero + count - 1 - i) % count]):
            text = []
            for i in range(count):
                cells = order(i)["inner"]
                line = "".join(c["c"] for c in cells
                               if not c["flags"]["bits"] & (WIDE_CHAR_SPACER |
                                                            LEADING_WIDE_CHAR_SPACER))
                text.append(line.rstrip())
            rows.append(text)
        # The end of the menu comes before the type question in one of the
        # two orders.
        for text in rows:
            menu = [i for i, r in enumerate(text) if r.startswith("[8]")]
            question = [i for i, r in enumerate(text) if r.startswith(TYPE_PROMPT[:8])]
            if menu and question and menu[0] < question[0]:
                return text
        return rows[0]

    # The redraw after a resize waits for alacritty's answer to a cursor
    # request, for a bounded time: under a load that slows the answer past
    # it, the redraw falls back to the choice that never erases.
    @measures("time")
    def test_halving_the_width_alacritty(self):
        self.start()
        self.wait(lambda: self.traced("editor: terminal size") == 1, "the type question")
        self.type("1\r")
        self.wait(lambda: self.traced("editor: terminal size") == 2, "the scope question")
        text = "a" * 60  # with the prompt, 90 columns: column 10 of row 1 at 80 and 2 at 40
        self.type(text)
        self.wait(lambda: self.traced("editor: the line starts on screen row") == 1,
                  "the answer to take two rows")
        seen = {}
        for cols in (40, 80, 40):
            self.resize(cols)
            seen[cols] = seen.get(cols, 0) + 1
            self.wait(lambda: self.traced("x24 -> %dx24;" % cols) == seen[cols],
                      "the resize to %d columns" % cols)
            self.type("z")
            text += "z"
        self.type("\r")
        self.wait(lambda: self.traced("editor: terminal size") == 3, "the subject question")
        self.type("s\r\r\r\r")
        self.process.wait(timeout=30)
        rows = self.grid()
        scope = [i for i, r in enumerate(rows) if r.startswith(SCOPE_PROMPT[:8])]
        self.assertEqual(len(scope), 1, "\n".join(rows))
        at = scope[0]
        self.assertEqual(rows[at - 1], (TYPE_PROMPT + "1").rstrip(), "\n".join(rows))
        expected = [r.rstrip() for r in layout(SCOPE_PROMPT + text, 40)]
        self.assertEqual(rows[at:at + len(expected)], expected, "\n".join(rows))
        self.assertTrue(rows[at + len(expected)].startswith(SUBJECT_PROMPT[:8]), "\n".join(rows))
        message = self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]
        self.assertEqual(message.split("\n", 1)[0], "feat(%s): s" % text)


if __name__ == "__main__":
    unittest.main()
