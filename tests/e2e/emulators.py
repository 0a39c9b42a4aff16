"""Real terminal emulators for the tests, each run on a pty that this
process owns: the program's output goes into the emulator, and the
emulator's own answers (cursor position reports, mode reports) go back to the
program, as they would from a window on the desktop.

  - XtermJs: xterm.js, the terminal core of VS Code's integrated terminal
    (@xterm/headless, with the Unicode 11 widths VS Code turns on), driven by
    xterm_js_driver.js in Node;
  - Libvterm: libvterm, the terminal of Neovim's and Vim's :terminal, the
    library itself through ctypes;
  - Vte: VTE, the terminal of GNOME Terminal and its relatives, in
    vte_driver.py under xvfb-run;
  - Kitty: kitty itself, a window on Xvfb, read and driven through its
    remote control (get-text, send-text, resize-os-window).

alacritty 0.11 is not here: it has no way to read its screen while it runs
(alacritty msg only opens windows and sets options); test_alacritty.py reads
it once, as it closes.

Every emulator has the same few calls: type (bytes from the keyboard), paste
(the emulator's own paste), resize, rows, cursor, measure (where the
emulator puts the cursor after some text drawn from the top left of a
screen of its own) and wait_for."""

import base64
import ctypes
import ctypes.util
import fcntl
import json
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import termios
import time

import xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
# Where scripts/setup-deps installs the npm packages.
NODE_MODULES = os.environ.get(
    "TIJIAO_NODE_MODULES", os.path.join(HERE, os.pardir, os.pardir, ".cache", "node",
                                        "node_modules"))


class PtyEmulator:
    """|command| run by sh on a pty |cols| by |rows|, its output fed to the
    emulator (feed), the emulator's answers written back (answers)."""

    name = None

    def __init__(self, test, command, env, cwd, cols=80, rows=24):
        self.cols, self.rows_count = cols, rows
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                env = dict(env, TERM=self.term)
                os.execve("/bin/sh", ["sh", "-c", command], env)
            finally:
                os._exit(127)
        self.pid, self.master = pid, master
        self.set_pty_size(cols, rows)
        test.addCleanup(self.close)

    def set_pty_size(self, cols, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.master)

    def pump(self, timeout=0.02):
        """Takes what the program wrote into the emulator, and sends back
        what the emulator answers."""
        deadline = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:  # the program ended and the pty with it
                return
            if not data:
                return
            self.feed(data)
            self.answer()

    def send(self, data):
        if data:
            os.write(self.master, data)

    def type(self, text):
        """Keys, as the emulator would send them (text, or bytes)."""
        self.pump(0)
        self.send(text.encode() if isinstance(text, str) else text)

    def resize(self, cols, rows=None):
        rows = rows or self.rows_count
        self.pump(0)
        self.resize_emulator(cols, rows)
        self.cols, self.rows_count = cols, rows
        self.set_pty_size(cols, rows)  # the program gets its SIGWINCH

    def screen(self):
        return "\n".join(self.rows())

    def wait_for(self, predicate, what, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError("%s: timed out waiting for %s; cursor %s, screen:\n%s"
                                     % (self.name, what, self.cursor(), self.screen()))

    # To be given by each emulator: feed(data), answer(), resize_emulator(cols,
    # rows), paste(text), rows(), cursor() as (x, y), measure(text) as (x, y),
    # bracketed_paste().


class XtermJs(PtyEmulator):
    name = "xterm.js"
    installs = "@xterm/headless"  # what scripts/setup-deps names
    term = "xterm-256color"

    @staticmethod
    def available():
        return (os.path.isdir(os.path.join(NODE_MODULES, "@xterm", "headless")) and
                os.path.isdir(os.path.join(NODE_MODULES, "@xterm", "addon-unicode11")))

    def __init__(self, test, command, env, cwd, cols=80, rows=24):
        self.node = self.start_node(cols, rows)
        test.addCleanup(self.stop_node, self.node)
        self.buffers = {}
        super().__init__(test, command, env, cwd, cols, rows)

    @staticmethod
    def start_node(cols, rows):
        env = dict(os.environ, NODE_PATH=NODE_MODULES)
        return subprocess.Popen(["node", os.path.join(HERE, "xterm_js_driver.js"), str(cols),
                                 str(rows)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=env)

    @staticmethod
    def stop_node(node):
        node.stdin.close()
        node.wait(timeout=30)
        node.stdout.close()

    @staticmethod
    def tell(node, **message):
        node.stdin.write((json.dumps(message) + "\n").encode())
        node.stdin.flush()

    def feed(self, data):
        self.tell(self.node, op="output", data=base64.b64encode(data).decode())

    def read_messages(self, node, until_screen):
        """Handles what Node says: answers go to the program; returns the
        first screen when |until_screen|. Read from the descriptor itself,
        so that nothing waits in a buffer that select cannot see."""
        buffered = self.buffers.setdefault(node.pid, b"")
        deadline = time.monotonic() + 30
        while True:
            while b"\n" in buffered:
                line, buffered = buffered.split(b"\n", 1)
                message = json.loads(line)
                if message["op"] == "input":
                    if node is self.node:
                        self.send(base64.b64decode(message["data"]))
                elif message["op"] == "screen" and until_screen:
                    self.buffers[node.pid] = buffered
                    return message
            wait = max(0, deadline - time.monotonic()) if until_screen else 0
            ready, _, _ = select.select([node.stdout], [], [], wait)
            if not ready:
                self.buffers[node.pid] = buffered
                if until_screen:
                    raise AssertionError("xterm.js did not answer")
                return None
            data = os.read(node.stdout.fileno(), 65536)
            if not data:
                raise AssertionError("xterm.js ended")
            buffered += data

    def answer(self):
        self.read_messages(self.node, False)

    def resize_emulator(self, cols, rows):
        self.tell(self.node, op="resize", cols=cols, rows=rows)

    def paste(self, text):
        self.pump(0)
        self.tell(self.node, op="paste", text=text)
        self.pump(0.05)

    def snapshot(self):
        self.tell(self.node, op="screen")
        return self.read_messages(self.node, True)

    def rows(self):
        return [r.rstrip() for r in self.snapshot()["rows"]]

    def cursor(self):
        return tuple(self.snapshot()["cursor"])

    def bracketed_paste(self):
        return self.snapshot().get("bracketed", None)

    def measure(self, text):
        node = self.start_node(self.cols, self.rows_count)
        self.buffers.pop(node.pid, None)
        try:
            self.tell(node, op="output", data=base64.b64encode(text.encode()).decode())
            self.tell(node, op="screen")
            return tuple(self.read_messages(node, True)["cursor"])
        finally:
            self.stop_node(node)


class Vte(XtermJs):
    """VTE 0.70 in vte_driver.py, under xvfb-run with the system's Python
    (which has the GObject bindings)."""
    name = "VTE"
    installs = "gir1.2-vte-2.91"
    term = "xterm-256color"
    PYTHON = "/usr/bin/python3"

    @classmethod
    def available(cls):
        if not shutil.which("xvfb-run") or not os.path.exists(cls.PYTHON):
            return False
        probe = subprocess.run(
            [cls.PYTHON, "-c", "import gi; gi.require_version('Vte', '2.91')"],
            capture_output=True)
        return probe.returncode == 0

    @classmethod
    def start_node(cls, cols, rows):
        # The X server CTest started for all the VTE cases (xvfb.py), or one
        # of its own when run by hand.
        command = [cls.PYTHON, os.path.join(HERE, "vte_driver.py"), str(cols), str(rows)]
        env = dict(os.environ)
        shared = xvfb.display(os.environ.get("TIJIAO_XVFB_DIR", ""))
        if shared:
            env["DISPLAY"] = shared
        else:
            command = ["xvfb-run", "-a", *command]
        return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env)

    def bracketed_paste(self):
        return None  # VTE does not tell

    def measure(self, text):
        self.tell(self.node, op="measure", text=text)
        return tuple(self.read_messages(self.node, True)["cursor"])


class _VTermPos(ctypes.Structure):
    _fields_ = [("row", ctypes.c_int), ("col", ctypes.c_int)]


class _VTermRect(ctypes.Structure):
    _fields_ = [("start_row", ctypes.c_int), ("end_row", ctypes.c_int),
                ("start_col", ctypes.c_int), ("end_col", ctypes.c_int)]


_OUTPUT_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)


def _libvterm():
    path = ctypes.util.find_library("vterm") or "libvterm.so.0"
    try:
        lib = ctypes.CDLL(path)
    except OSError:
        return None
    lib.vterm_new.restype = ctypes.c_void_p
    lib.vterm_new.argtypes = [ctypes.c_int, ctypes.c_int]
    lib.vterm_free.argtypes = [ctypes.c_void_p]
    lib.vterm_set_utf8.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.vterm_input_write.restype = ctypes.c_size_t
    lib.vterm_input_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.vterm_output_set_callback.argtypes = [ctypes.c_void_p, _OUTPUT_CALLBACK, ctypes.c_void_p]
    lib.vterm_obtain_screen.restype = ctypes.c_void_p
    lib.vterm_obtain_screen.argtypes = [ctypes.c_void_p]
    lib.vterm_obtain_state.restype = ctypes.c_void_p
    lib.vterm_obtain_state.argtypes = [ctypes.c_void_p]
    lib.vterm_screen_reset.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.vterm_state_get_cursorpos.argtypes = [ctypes.c_void_p, ctypes.POINTER(_VTermPos)]
    lib.vterm_screen_get_text.restype = ctypes.c_size_t
    lib.vterm_screen_get_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                          _VTermRect]
    lib.vterm_keyboard_start_paste.argtypes = [ctypes.c_void_p]
    lib.vterm_keyboard_end_paste.argtypes = [ctypes.c_void_p]
    return lib


class _VTerm:
    """One libvterm terminal and its screen."""

    def __init__(self, lib, cols, rows):
        self.lib, self.cols, self.rows = lib, cols, rows
        self.vt = lib.vterm_new(rows, cols)
        lib.vterm_set_utf8(self.vt, 1)
        self.screen = lib.vterm_obtain_screen(self.vt)
        lib.vterm_screen_reset(self.screen, 1)
        self.state = lib.vterm_obtain_state(self.vt)
        self.output = b""

        def collect(data, length, user):
            self.output += ctypes.string_at(data, length)
        self.callback = _OUTPUT_CALLBACK(collect)  # kept: libvterm holds it
        lib.vterm_output_set_callback(self.vt, self.callback, None)

    def free(self):
        if self.vt:
            self.lib.vterm_free(self.vt)
            self.vt = None

    def write(self, data):
        self.lib.vterm_input_write(self.vt, data, len(data))

    def take_output(self):
        out, self.output = self.output, b""
        return out

    def cursor(self):
        pos = _VTermPos()
        self.lib.vterm_state_get_cursorpos(self.state, ctypes.byref(pos))
        return pos.col, pos.row

    def row_text(self, row):
        buf = ctypes.create_string_buffer(self.cols * 32)
        n = self.lib.vterm_screen_get_text(self.screen, buf, len(buf),
                                           _VTermRect(row, row + 1, 0, self.cols))
        return buf.raw[:n].decode("utf-8", "replace").rstrip()


class Libvterm(PtyEmulator):
    name = "libvterm"
    installs = "libvterm0"
    term = "xterm-256color"  # as Neovim's :terminal sets it
    lib = None

    @classmethod
    def available(cls):
        if cls.lib is None:
            cls.lib = _libvterm() or False
        return bool(cls.lib)

    def __init__(self, test, command, env, cwd, cols=80, rows=24):
        self.available()
        self.vterm = _VTerm(self.lib, cols, rows)
        test.addCleanup(self.vterm.free)
        super().__init__(test, command, env, cwd, cols, rows)

    def feed(self, data):
        self.vterm.write(data)

    def answer(self):
        self.send(self.vterm.take_output())

    def resize_emulator(self, cols, rows):
        self.lib.vterm_set_size(self.vterm.vt, rows, cols)
        self.vterm.cols, self.vterm.rows = cols, rows

    def paste(self, text):
        # libvterm's own paste marks: written only while the program asked
        # for bracketed paste. A terminal sends a line break as CR.
        self.pump(0)
        self.lib.vterm_keyboard_start_paste(self.vterm.vt)
        self.answer()
        self.send(text.replace("\n", "\r").encode())
        self.lib.vterm_keyboard_end_paste(self.vterm.vt)
        self.answer()

    def rows(self):
        return [self.vterm.row_text(r) for r in range(self.vterm.rows)]

    def cursor(self):
        return self.vterm.cursor()

    def bracketed_paste(self):
        return None  # libvterm does not tell

    def measure(self, text):
        scratch = _VTerm(self.lib, self.vterm.cols, self.vterm.rows)
        try:
            scratch.write(text.encode())
            return scratch.cursor()
        finally:
            scratch.free()


def _x_display(test):
    """The X server CTest started for the cases on one (xvfb.py), or one of
    this test's own when run by hand."""
    shared = xvfb.display(os.environ.get("TIJIAO_XVFB_DIR", ""))
    if shared:
        return shared
    where = os.path.join(test.root, "xvfb")
    xvfb.start(where)
    test.addCleanup(xvfb.stop, where)
    return xvfb.display(where)


def _wait(predicate, what, timeout=30):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Kitty:
    """kitty 0.26 on Xvfb, running |command| in an OS window |cols| by
    |rows| cells; remote control on a socket of the test's own."""
    name = "kitty"
    installs = "kitty"

    @staticmethod
    def available():
        return bool(shutil.which("kitty") and shutil.which("Xvfb"))

    def __init__(self, test, command, env, cwd, cols=80, rows=24):
        self.cols, self.rows_count = cols, rows
        self.socket = os.path.join(test.root, "kitty.sock")
        env = dict(env, DISPLAY=_x_display(test))
        env.pop("KITTY_WINDOW_ID", None)
        env.pop("KITTY_LISTEN_ON", None)
        self.env = env
        self.process = subprocess.Popen(
            # --hold: the window stays after the program, to be read.
            ["kitty", "--config", "NONE", "--hold", "--listen-on", "unix:" + self.socket,
             "-o", "allow_remote_control=yes", "-o", "scrollback_lines=0",
             "-o", "remember_window_size=no", "-o", "initial_window_width=%dc" % cols,
             "-o", "initial_window_height=%dc" % rows, "-o", "linux_display_server=x11",
             "-o", "window_padding_width=0", "-o", "placement_strategy=top-left",
             "-o", "enable_audio_bell=no", "-o", "update_check_interval=0",
             "sh", "-c", command],
            cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(test.root, "kitty.log"), "wb"))
        test.addCleanup(self.close)
        _wait(lambda: os.path.exists(self.socket), "kitty's remote control socket")
        self.window = self.main_window()
        # A second window, for measure: what the program's text draws on a
        # screen of its own, in the same kitty.
        self.fifo = os.path.join(test.root, "kitty-measure")
        os.mkfifo(self.fifo)
        self.scratch = int(self.remote(
            "launch", type="os-window", keep_focus=True,
            args=["sh", "-c", "while :; do cat %s; done" % self.fifo]))
        self.resize_window(self.scratch, cols, rows)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)

    def remote(self, command, answered=True, **payload):
        """What kitty @ |command| answers, asked over the socket in kitty's
        remote control protocol itself: the kitty @ client takes seconds a
        call to start. send-text is not |answered|."""
        message = {"cmd": command, "version": [0, 26, 5], "no_response": not answered,
                   "payload": payload}
        with socket.socket(socket.AF_UNIX) as connection:
            connection.settimeout(30)
            connection.connect(self.socket)
            connection.sendall(b"\x1bP@kitty-cmd" + json.dumps(message).encode() + b"\x1b\\")
            if not answered:
                return None
            answer = b""
            while not answer.endswith(b"\x1b\\"):
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
        start = answer.find(b"{")
        reply = json.loads(answer[start:-2]) if start >= 0 else {}
        if not reply.get("ok"):
            raise AssertionError("kitty @ %s: %s" % (command, reply.get("error", answer)))
        return reply.get("data")

    def main_window(self):
        def one():
            return [w for ow in json.loads(self.remote("ls")) for t in ow["tabs"]
                    for w in t["windows"]]
        _wait(lambda: one(), "kitty's window")
        return one()[0]["id"]

    def window_size(self, window):
        for ow in json.loads(self.remote("ls")):
            for t in ow["tabs"]:
                for w in t["windows"]:
                    if w["id"] == window:
                        return w["columns"], w["lines"]
        return None

    def resize_window(self, window, cols, rows):
        self.remote("resize-os-window", match="id:%d" % window, action="resize", unit="cells",
                    width=cols, height=rows, incremental=False)
        _wait(lambda: self.window_size(window) == (cols, rows),
              "kitty's window to be %dx%d" % (cols, rows))

    def type(self, text):
        data = text.encode() if isinstance(text, str) else text
        self.remote("send-text", answered=False, match="id:%d" % self.window,
                    data="base64:" + base64.standard_b64encode(data).decode())

    def paste(self, text):
        # As kitty pastes (paste_from_clipboard) for a program that asked for
        # bracketed paste, as tijiao does at a question: line feeds as CR,
        # between the paste markers.
        self.type("\x1b[200~" + text.replace("\n", "\r") + "\x1b[201~")

    def resize(self, cols, rows=None):
        rows = rows or self.rows_count
        self.resize_window(self.window, cols, rows)
        self.resize_window(self.scratch, cols, rows)
        self.cols, self.rows_count = cols, rows

    def snapshot(self, window):
        """The rows kitty holds in |window| and its cursor (x, y)."""
        text = self.remote("get-text", match="id:%d" % window, extent="screen",
                           wrap_markers=True, cursor=True)
        at = text.rfind("\x1b[?25")
        cursor = text[at:]
        text = text[:at]
        y, x = cursor[cursor.index("\x1b[", 1) + 2:cursor.index("H")].split(";")
        rows = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
        return [r.rstrip() for r in rows[:self.rows_count]], (int(x) - 1, int(y) - 1)

    # What --hold has kitty write itself once the program has ended: not the
    # program's, so not on the screen that the tests compare.
    HOLD_MESSAGE = "Press Enter or Esc to exit"

    def rows(self):
        rows = self.snapshot(self.window)[0]
        shown = [i for i, row in enumerate(rows) if row]
        if shown and rows[shown[-1]] == self.HOLD_MESSAGE:
            rows[shown[-1]] = ""
        return rows

    def cursor(self):
        return self.snapshot(self.window)[1]

    def screen(self):
        return "\n".join(self.rows())

    def measure(self, text):
        with open(self.fifo, "w") as f:
            f.write("\x1b[H\x1b[2J" + text)
        last = []
        def settled():
            now = self.snapshot(self.scratch)
            done = now == (last[0] if last else None) and now[0][0] != ""
            last[:] = [now]
            return done
        _wait(settled, "kitty to draw the text to measure")
        return last[0][1]

    def bracketed_paste(self):
        return None  # kitty does not tell

    def wait_for(self, predicate, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("%s: timed out waiting for %s; cursor %s, screen:\n%s"
                                     % (self.name, what, self.cursor(), self.screen()))
            time.sleep(0.02)


EMULATORS = [XtermJs, Libvterm, Vte, Kitty]
