"""GNU screen as the terminal emulator, for what tmux does not do: drawing
characters of ambiguous East Asian width two columns wide (`cjkwidth on`).
Keys go in with `stuff`; the cursor is read from `info`."""

import os
import re
import subprocess
import time


class GnuScreen:
    """One screen session of its own running |command|, 80x24, with
    ambiguous-width characters drawn two columns wide if |cjkwidth|."""

    def __init__(self, test, command, env, cwd, cjkwidth=True):
        self.dir = os.path.join(test.root, "screen")
        os.makedirs(self.dir, mode=0o700, exist_ok=True)
        rc = os.path.join(self.dir, "screenrc")
        with open(rc, "w") as f:
            # No escape key, so that every key reaches the program; the
            # window stays after the program ends.
            f.write("startup_message off\ndefutf8 on\ndefencoding UTF-8\nescape ''\n"
                    "zombie kr\ncjkwidth %s\n" % ("on" if cjkwidth else "off"))
        self.env = dict(env, SCREENDIR=os.path.join(self.dir, "sockets"), TERM="xterm")
        self.env.pop("STY", None)
        os.makedirs(self.env["SCREENDIR"], mode=0o700, exist_ok=True)
        self.proc = subprocess.Popen(["screen", "-D", "-m", "-S", "t", "-c", rc, "sh", "-c",
                                      command], env=self.env, cwd=cwd)
        test.addCleanup(self.kill)
        deadline = time.monotonic() + 15
        while subprocess.run(["screen", "-S", "t", "-Q", "info"], env=self.env,
                             capture_output=True, timeout=30).returncode != 0:
            if time.monotonic() > deadline:
                raise AssertionError("screen did not start")
            time.sleep(0.05)

    def run(self, *args):
        return subprocess.run(["screen", "-S", "t", *args], env=self.env, check=True,
                              capture_output=True, timeout=30).stdout.decode()

    def kill(self):
        subprocess.run(["screen", "-S", "t", "-X", "quit"], env=self.env, capture_output=True,
                       timeout=30)
        self.proc.wait(timeout=30)

    def type(self, text):
        """Sends |text| as typed; screen's own escapes (\\033, ^X) are read."""
        self.run("-X", "stuff", text)

    def cursor(self):
        """The cursor's column and row, from 0."""
        m = re.match(r"\((\d+),(\d+)\)", self.run("-Q", "info"))
        return int(m.group(1)) - 1, int(m.group(2)) - 1
