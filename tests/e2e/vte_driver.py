"""VTE (the terminal of GNOME Terminal and its relatives) without a screen
of its own, for the tests: run by the system's Python, which has the GObject
bindings, under xvfb-run. The test owns the program's pty and talks to this
over stdin and stdout, one JSON object a line, as to xterm_js_driver.js:
  in:  {"op": "output", "data": base64}   bytes the program wrote
       {"op": "paste", "text": ...}       a paste, as VTE makes it
       {"op": "resize", "cols": n, "rows": n}
       {"op": "screen"}                   asks for the screen
       {"op": "measure", "text": ...}     the cursor after |text| on a fresh screen
  out: {"op": "input", "data": base64}    bytes VTE sends the program
       {"op": "screen", "rows": [...], "cursor": [x, y]}

VTE talks to a pty of its own here, a bridge: what the program wrote goes in
at one end, and what VTE answers comes out there."""

import base64
import fcntl
import json
import os
import sys
import termios
import tty

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import GLib, Gtk, Vte  # noqa: E402


def set_size(terminal, cols, rows):
    # The window gives the terminal the room it asks for, and the terminal
    # takes as many rows and columns as fit in it.
    terminal.set_size(cols, rows)
    terminal.set_size_request(cols * terminal.get_char_width() + 2,
                              rows * terminal.get_char_height() + 2)


def make_terminal(cols, rows):
    terminal = Vte.Terminal()
    terminal.set_scrollback_lines(0)
    set_size(terminal, cols, rows)
    window = Gtk.OffscreenWindow()
    window.add(terminal)
    window.show_all()
    return terminal, window


def settle(terminal, master=None):
    """Lets VTE take in everything it was given: until nothing waits to be
    read and the main loop has been quiet for 20 turns of a millisecond
    (VTE parses in an idle or a timeout of its own)."""
    quiet = 0
    for _ in range(20000):
        pending = 0
        if master is not None:
            pending = int.from_bytes(fcntl.ioctl(master, termios.FIONREAD, b"\0\0\0\0"), "little")
        busy = False
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
            busy = True
        quiet = 0 if pending or busy else quiet + 1
        if quiet >= 20:
            return
        GLib.usleep(1000)


def snapshot(terminal):
    rows, cols = terminal.get_row_count(), terminal.get_column_count()
    # The screen is the last rows of the buffer (nothing scrolls it back).
    adjustment = terminal.get_vadjustment()
    top = max(int(adjustment.get_upper() - adjustment.get_page_size()), 0)
    text, _ = terminal.get_text_range(top, 0, top + rows - 1, cols - 1, None)
    lines = (text or "").split("\n")[:rows]
    lines += [""] * (rows - len(lines))
    col, row = terminal.get_cursor_position()
    return {"op": "screen", "rows": [line.rstrip() for line in lines],
            "cursor": [col, row - top]}


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    cols, rows = int(sys.argv[1]), int(sys.argv[2])
    terminal, window = make_terminal(cols, rows)
    master, bridge = os.openpty()
    tty.setraw(bridge)
    terminal.set_pty(Vte.Pty.new_foreign_sync(master, None))

    def from_vte(fd, condition):
        try:
            data = os.read(bridge, 65536)
        except OSError:
            return False
        send({"op": "input", "data": base64.b64encode(data).decode()})
        return True
    GLib.io_add_watch(bridge, GLib.IO_IN, from_vte)

    pending = [b""]

    def command(fd, condition):
        data = os.read(0, 65536)
        if not data:
            Gtk.main_quit()
            return False
        pending[0] += data
        while b"\n" in pending[0]:
            line, pending[0] = pending[0].split(b"\n", 1)
            handle(json.loads(line))
        return True

    def handle(message):
        op = message["op"]
        if op == "output":
            os.write(bridge, base64.b64decode(message["data"]))
        elif op == "paste":
            terminal.paste_text(message["text"])
        elif op == "resize":
            set_size(terminal, message["cols"], message["rows"])
            settle(terminal, master)
        elif op == "screen":
            settle(terminal, master)
            send(snapshot(terminal))
        elif op == "measure":
            scratch, scratch_window = make_terminal(terminal.get_column_count(),
                                                    terminal.get_row_count())
            scratch.feed(message["text"].encode())
            settle(scratch)
            send(snapshot(scratch))
            scratch_window.destroy()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
    Gtk.main()


if __name__ == "__main__":
    main()
