"""Shared pieces of the end-to-end tests: the built program, scratch
repositories under a private temporary directory, and a stand-in git."""

import errno
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

from dialogue_texts import TEXTS

# Set when the suite runs under tests/old_kernel, where every system call
# newer than Linux 3.10 fails as on such a kernel. Without the filter really
# on, a run that claims to prove the old kernels would prove nothing.
OLD_KERNEL = bool(os.environ.get("TIJIAO_OLD_KERNEL"))
if OLD_KERNEL:
    try:
        os.close(os.pidfd_open(os.getpid()))
    except OSError as error:
        if error.errno != errno.ENOSYS:
            raise
    else:
        raise RuntimeError("TIJIAO_OLD_KERNEL is set, but pidfd_open works: no filter is on")

BIN = os.path.abspath(os.environ.get("TIJIAO_BIN", "../../build/tijiao"))
# The executable that stands in for git, recording its argument zero.
ARGV0_RECORDER = os.path.abspath(
    os.environ.get("TIJIAO_ARGV0_RECORDER", "../../build/argv0_recorder"))

MENU = (
    "[1] feat:\t新的功能\n"
    "[2] fix:\t修补错误\n"
    "[3] docs:\t文档修改\n"
    "[4] style:\t格式变化\n"
    "[5] refactor:\t重构代码\n"
    "[6] perf:\t性能提高\n"
    "[7] test:\t测试用例\n"
    "[8] chore:\t构建变动\n"
)
TYPE_PROMPT = TEXTS["kTypePrompt"]
SCOPE_PROMPT = TEXTS["kScopePrompt"]
SUBJECT_PROMPT = TEXTS["kSubjectPrompt"]
BODY_PROMPT = TEXTS["kBodyPrompt"]
BREAKING_PROMPT = TEXTS["kBreakingChangePrompt"]
CLOSES_PROMPT = TEXTS["kClosesPrompt"]
# What a whole dialogue prints when every answer is accepted the first time.
DIALOGUE = (MENU + TYPE_PROMPT + "\n" + SCOPE_PROMPT + "\n" + SUBJECT_PROMPT + "\n"
            + BODY_PROMPT + "\n" + BREAKING_PROMPT + "\n" + CLOSES_PROMPT + "\n")
INPUT_ENDED = TEXTS["kInputEnded"]

# A stand-in for git, for what real git cannot be made to do on demand. It
# records what it was given into $FAKE_GIT_LOG, then behaves as the FAKE_GIT_*
# variables say. The history of commit headers is not asked of it: the
# executable in front of it (ARGV0_RECORDER) answers that call at once, as
# FAKE_GIT_LOG_OUTPUT and FAKE_GIT_HANG_LOG say.
FAKE_GIT = textwrap.dedent("""\
    #!{python}
    import fcntl, os, signal, sys, time
    log = os.environ["FAKE_GIT_LOG"]
    def is_inherited(fd):
        # Open and without close-on-exec: the descriptors that came through
        # exec. Python opens its own (a cached /dev/urandom, say) close-on-exec.
        try:
            return not fcntl.fcntl(fd, fcntl.F_GETFD) & fcntl.FD_CLOEXEC
        except OSError:
            return False
    if sys.argv[1:2] in (["rev-parse"], ["rev-list"]) and os.environ.get("FAKE_GIT_SLOW_READS"):
        # The reads before the first question, each slow to begin: when it began.
        with open(os.path.join(log, "reads"), "a") as f:
            f.write("%s %f\\n" % (sys.argv[1], time.monotonic()))
        time.sleep(float(os.environ["FAKE_GIT_SLOW_READS"]))
        if sys.argv[1] == "rev-list":  # HEAD's message, to amend
            os.execv(os.environ["FAKE_GIT_REAL"], ["git", *sys.argv[1:]])
    if sys.argv[1:2] == ["rev-parse"]:  # asked at a terminal before the first answer
        with open(os.path.join(log, "rev_parse"), "a") as f:
            f.write(repr(sys.argv[1:]) + "\\n")
        if os.environ.get("FAKE_GIT_HOLD_REV_PARSE"):  # a slow git: until the test says go
            while not os.path.exists(os.path.join(log, "go")):
                time.sleep(0.01)
        # What the repository is, real git says: the stand-in is for the commit.
        os.execv(os.environ["FAKE_GIT_REAL"], ["git", *sys.argv[1:]])
    if sys.argv[1:2] == ["diff"]:  # asked at a terminal whether anything is staged
        with open(os.path.join(log, "calls"), "a") as f:
            f.write(repr(sys.argv[1:]) + "\\n")
        with open(os.path.join(log, "diff_pid"), "w") as f:
            f.write(str(os.getpid()))
        if os.environ.get("FAKE_GIT_HANG_DIFF"):
            time.sleep(30)
        sys.exit(int(os.environ.get("FAKE_GIT_DIFF_STATUS", "1")))  # 1: something is
    fds = [fd for fd in range(1024) if is_inherited(fd)]
    def record(name, data):
        with open(os.path.join(log, name), "wb") as f:
            f.write(data)
    record("fds", repr([(fd, os.readlink("/proc/self/fd/%d" % fd)) for fd in fds]).encode())
    record("argv", repr(sys.argv[1:]).encode())
    with open(os.path.join(log, "calls"), "a") as f:
        f.write(repr(sys.argv[1:]) + "\\n")
    if "-F" in sys.argv:
        path = sys.argv[sys.argv.index("-F") + 1]
        with open(path, "rb") as f:
            if os.environ.get("FAKE_GIT_DIGEST"):  # huge messages: size and hash only
                import hashlib
                digest = hashlib.sha256()
                while chunk := f.read(1 << 20):
                    digest.update(chunk)
                record("digest", b"%d %s" % (f.tell(), digest.hexdigest().encode()))
            else:
                record("message", f.read())
        record("mode", oct(os.stat(path).st_mode & 0o7777).encode())
        record("path", os.fsencode(path))
        if os.environ.get("FAKE_GIT_SWAP_FILE_FOR_DIR"):  # so that removing it fails
            os.remove(path)
            os.mkdir(path)
    record("pid", str(os.getpid()).encode())
    def on_signal(sig, frame):
        # Say what arrived, take a moment as a real git cleaning up would,
        # then end by the first signal. One that comes meanwhile is noted too.
        with open(os.path.join(log, "signals"), "a") as f:
            f.write(signal.Signals(sig).name + "\\n")
        if os.path.exists(os.path.join(log, "ending")):
            return
        record("ending", b"")
        time.sleep(0.3)
        record("ended", b"")
        signal.signal(sig, signal.SIG_DFL)
        os.kill(os.getpid(), sig)
    if os.environ.get("FAKE_GIT_WAIT"):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            signal.signal(sig, on_signal)
    # Output pieces, "|" between them: "!text" goes to standard error,
    # "x:hex" is raw bytes, "@go" waits until the test creates $FAKE_GIT_LOG/go.
    for piece in os.environ.get("FAKE_GIT_OUTPUT", "").split("|"):
        if piece == "@go":
            while not os.path.exists(os.path.join(log, "go")):
                time.sleep(0.01)
            continue
        fd = 2 if piece.startswith("!") else 1
        piece = piece.lstrip("!")
        data = bytes.fromhex(piece[2:]) if piece.startswith("x:") else piece.encode()
        os.write(fd, data)
        time.sleep(float(os.environ.get("FAKE_GIT_PAUSE", "0")))
    if os.environ.get("FAKE_GIT_BACKGROUND"):  # a child that keeps the pipe open
        import subprocess
        child = subprocess.Popen(["sleep", "30"], start_new_session=True)
        record("background", str(child.pid).encode())
    if os.environ.get("FAKE_GIT_WAIT"):
        record("waiting", b"")
        time.sleep(60)
    if os.environ.get("FAKE_GIT_SIGNAL"):
        os.kill(os.getpid(), int(os.environ["FAKE_GIT_SIGNAL"]))
    sys.exit(int(os.environ.get("FAKE_GIT_STATUS", "0")))
    """).format(python=sys.executable)

# git's editor: notes each run, keeps a copy of the file it was given, and
# puts $EDITOR_MESSAGE (if set) on top of it, as a person typing would.
EDITOR_SCRIPT = textwrap.dedent("""\
    #!/bin/sh
    echo ran >> "$EDITOR_LOG/runs"
    cp "$1" "$EDITOR_LOG/saw"
    if [ -n "$EDITOR_MESSAGE" ]; then
      { printf '%s\\n' "$EDITOR_MESSAGE"; cat "$1"; } > "$1.new" && mv "$1.new" "$1"
    fi
    """)


def answer_at_terminal(term, body=""):
    """Answers the dialogue on |term| (a Tmux): feat, s, t, the |body|,
    nothing else. Returns the screen as the first question showed it."""
    first_screen = term.wait_text(TYPE_PROMPT)
    for prompt, text in ((TYPE_PROMPT, "1"), (SCOPE_PROMPT, "s"), (SUBJECT_PROMPT, "t"),
                         (BODY_PROMPT, body), (BREAKING_PROMPT, ""), (CLOSES_PROMPT, "")):
        term.wait_text(prompt)
        if text:
            term.type(text)
        term.keys("Enter")
    return first_screen


ANSWERS = "2\nparser\nhandle empty input\n\n\n#7\n"
ANSWERS_MESSAGE = b"fix(parser): handle empty input\n\nCloses fix #7"


class ScratchTest(unittest.TestCase):
    """A private directory with a git repository, a temporary directory and
    an environment that shares nothing with the user's git set-up."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tijiao-e2e-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.tmp = self.mkdir("tmp")
        self.repo = self.mkdir("repo")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.mkdir("home"),
            "TMPDIR": self.tmp,
            "GIT_CONFIG_NOSYSTEM": "1",
            "LANG": "C.UTF-8",
        }
        # A sanitized build's settings reach the program under test.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.git("init", "-q", "-b", "main")
        self.git("config", "user.name", "Test User")
        self.git("config", "user.email", "test@example.com")

    def mkdir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def git(self, *args):
        return subprocess.run(["git", *args], cwd=self.repo, env=self.env, check=True,
                              capture_output=True).stdout.decode()

    def head_message(self):
        """The message of the last commit, as git stored it."""
        return self.git("cat-file", "commit", "HEAD").split("\n\n", 1)[1]

    def stage(self, name="file.txt", content="content\n"):
        with open(os.path.join(self.repo, name), "w") as f:
            f.write(content)
        self.git("add", name)

    def run_tijiao(self, *args, input=ANSWERS, env=None, argv0=None, cwd=None):
        if isinstance(input, str):
            input = input.encode()
        full_env = dict(self.env, **(env or {}))
        return subprocess.run([argv0 or BIN, *args], executable=BIN, input=input,
                              capture_output=True, env=full_env, cwd=cwd or self.repo,
                              timeout=60)

    def fake_git(self, **behaviour):
        """Puts a stand-in git first on PATH. Returns its log directory."""
        bin_dir = self.mkdir("fakebin")
        script = os.path.join(self.root, "fake_git.py")
        with open(script, "w") as f:
            f.write(FAKE_GIT)
        os.chmod(script, 0o755)
        shutil.copy(ARGV0_RECORDER, os.path.join(bin_dir, "git"))
        log = os.path.join(self.root, "fakelog")
        shutil.rmtree(log, ignore_errors=True)  # a fresh record for every call
        os.mkdir(log)
        self.env["FAKE_GIT_SCRIPT"] = script
        if not self.env["PATH"].startswith(bin_dir + ":"):
            self.env["PATH"] = bin_dir + ":" + self.env["PATH"]
        self.env["FAKE_GIT_LOG"] = log
        self.env.setdefault("FAKE_GIT_REAL", shutil.which("git", path=os.environ.get("PATH")))
        for key, value in behaviour.items():
            self.env["FAKE_GIT_" + key.upper()] = str(value)
        return log

    def logged(self, log, name):
        path = os.path.join(log, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def assertTmpEmpty(self):
        self.assertEqual(os.listdir(self.tmp), [], "files left in TMPDIR")
