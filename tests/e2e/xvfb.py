"""One X server for every VTE case of a run: xvfb.py start DIR | stop DIR.

CTest runs "start" before the first test that needs it and "stop" after the
last (a fixture), so the cases share one Xvfb instead of paying xvfb-run's
start-up each. "start" leaves DIR/display (":N") and DIR/pid; a test that
finds no DIR/display (run by hand, outside CTest) starts xvfb-run itself."""

import os
import shutil
import signal
import subprocess
import sys
import time


def start(where):
    os.makedirs(where, exist_ok=True)
    stop(where)  # one left over from an interrupted run
    xvfb = shutil.which("Xvfb")
    if not xvfb:
        sys.exit("Xvfb is missing: scripts/setup-deps installs it (need xvfb-run xvfb)")
    read_end, write_end = os.pipe()
    # Xvfb picks a free display itself and writes its number into the pipe
    # once it accepts clients; its own session, so that CTest does not wait
    # for it as for a child of this test.
    server = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(where, "xvfb.log"), "wb"), start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        server.kill()
        sys.exit("Xvfb did not start; see %s" % os.path.join(where, "xvfb.log"))
    with open(os.path.join(where, "pid"), "w") as f:
        f.write("%d\n" % server.pid)
    with open(os.path.join(where, "display"), "w") as f:
        f.write(":%d\n" % int(number))
    print("Xvfb %d on :%d" % (server.pid, int(number)))


def stop(where):
    display_file, pid_file = os.path.join(where, "display"), os.path.join(where, "pid")
    if os.path.exists(display_file):
        os.remove(display_file)
    if os.path.exists(pid_file):
        with open(pid_file) as f:
            pid = int(f.read())
        os.remove(pid_file)
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def display(where):
    """The display the fixture started, or None."""
    try:
        with open(os.path.join(where, "display")) as f:
            return f.read().strip() or None
    except FileNotFoundError:
        return None


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit("usage: xvfb.py start|stop DIR")
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
