"""The server's check: tijiao as a bare repository's pre-receive hook, pushed
to over file://, git's smart HTTP (git http-backend behind a small server on
127.0.0.1) and git daemon (on 127.0.0.1, receive-pack enabled), each
started and stopped by the test; and the same check over a range, as CI
runs it."""

import os
import shutil
import socket
import subprocess
import threading
import time
import unittest
import wsgiref.simple_server

from harness import BIN, OLD_KERNEL, ScratchTest
from marks import measures
from skips import documented, require
from test_old_git import CACHE, OLD_VERSIONS

ZERO = "0" * 40
REFUSED = "tijiao: 有 %d 个提交的提交信息不合格式, 整个推送被拒绝, 仓库没有改变"


class HttpBackend:
    """git http-backend as CGI behind wsgiref, on 127.0.0.1 and a port the
    system picks; serves the repositories under |root|."""

    def __init__(self, root, env):
        self.root, self.env = root, env
        self.server = wsgiref.simple_server.make_server(
            "127.0.0.1", 0, self.app, handler_class=QuietHandler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d" % self.server.server_port

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()

    def app(self, environ, start_response):
        length = int(environ.get("CONTENT_LENGTH") or 0)
        body = environ["wsgi.input"].read(length) if length else b""
        cgi = dict(self.env, GIT_PROJECT_ROOT=self.root, GIT_HTTP_EXPORT_ALL="1",
                   REMOTE_ADDR="127.0.0.1", REMOTE_USER="tester")
        for key in ("REQUEST_METHOD", "PATH_INFO", "QUERY_STRING", "CONTENT_TYPE"):
            cgi[key] = environ.get(key, "")
        cgi["CONTENT_LENGTH"] = str(len(body))
        for key, value in environ.items():
            if key.startswith("HTTP_"):
                cgi[key] = value
        run = subprocess.run(["git", "http-backend"], input=body, env=cgi, capture_output=True)
        head, _, content = run.stdout.partition(b"\r\n\r\n")
        status, headers = "200 OK", []
        for line in head.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = value.strip()
            elif name:
                headers.append((name, value.strip()))
        start_response(status, headers)
        return [content]


class QuietHandler(wsgiref.simple_server.WSGIRequestHandler):
    def log_message(self, *args):
        pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ServerTest(ScratchTest):
    """A bare repository "team.git" whose history (main, and a branch "old"
    with a commit out of the layout) was pushed before the hook was put in;
    a clone of it in self.repo to push from."""

    def setUp(self):
        super().setUp()
        self.served = self.mkdir("served")
        self.bare = os.path.join(self.served, "team.git")
        self.run_git(self.root, "init", "-q", "--bare", self.bare)
        # Smart HTTP pushes only where it is allowed; the test is its user.
        self.run_git(self.bare, "config", "http.receivepack", "true")
        self.commit("feat(core): first")
        self.commit("fix(core): second")
        self.git("checkout", "-q", "-b", "old")
        self.old_bad = self.commit("wip: old work out of the layout", "old.txt")
        self.git("checkout", "-q", "main")
        self.git("remote", "add", "origin", self.bare)
        self.git("push", "-q", "origin", "main", "old")
        self.git("fetch", "-q", "origin")
        self.install_hook(BIN)

    def install_hook(self, program):
        hook = os.path.join(self.bare, "hooks", "pre-receive")
        if os.path.lexists(hook):
            os.remove(hook)
        os.symlink(program, hook)

    def run_git(self, cwd, *args, check=True):
        return subprocess.run(["git", *args], cwd=cwd, env=self.env, capture_output=True,
                              check=check)

    def commit(self, message, name="file.txt"):
        """A commit that changes |name|, so that it can be reverted."""
        self.commits = getattr(self, "commits", 0) + 1
        self.stage(name, "change %d\n" % self.commits)
        self.git("commit", "-q", "-m", message)
        return self.git("rev-parse", "HEAD").strip()

    def server_refs(self):
        return self.run_git(self.bare, "for-each-ref", "--format=%(refname) %(objectname)").stdout

    def push(self, url, *refspecs):
        return subprocess.run(["git", "push", url, *refspecs], cwd=self.repo, env=self.env,
                              capture_output=True, timeout=60)

    def assertRefusedShowing(self, run, refs_before, bad):
        """|run| was refused whole, the server's refs as before, and each of
        |bad| (id, header) was shown in "remote:" lines."""
        said = run.stderr.decode()
        self.assertNotEqual(run.returncode, 0, said)
        self.assertIn("pre-receive hook declined", said)
        self.assertIn("remote: " + REFUSED % len(bad), said)
        for commit, header in bad:
            self.assertIn("remote: 提交 %s:" % commit[:12], said)
            self.assertIn("remote:   %s" % header, said)
        self.assertEqual(self.server_refs(), refs_before)


class TransportTest(ServerTest):
    """The same good and bad pushes over each way a server is reached."""

    def git_daemon(self):
        """git daemon serving self.served with receive-pack on; its URL."""
        for _ in range(10):
            port = free_port()
            daemon = subprocess.Popen(
                ["git", "daemon", "--reuseaddr", "--export-all", "--enable=receive-pack",
                 "--listen=127.0.0.1", "--port=%d" % port, "--base-path=" + self.served,
                 self.served], env=self.env, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while daemon.poll() is None and time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                except OSError:
                    time.sleep(0.02)
                    continue
                self.addCleanup(self.stop, daemon)
                return "git://127.0.0.1:%d/team.git" % port
            self.stop(daemon)  # the port was taken meanwhile: another one
        self.fail("git daemon did not start listening")

    @staticmethod
    def stop(process):
        process.terminate()
        process.wait(timeout=10)

    def urls(self):
        http = HttpBackend(self.served, self.env)
        self.addCleanup(http.stop)
        return {"file": "file://" + self.bare, "http": http.url + "/team.git",
                "daemon": self.git_daemon()}

    def test_a_good_push_lands_and_one_bad_commit_refuses_it_whole(self):
        for transport, url in self.urls().items():
            with self.subTest(transport):
                self.git("reset", "-q", "--hard", "origin/main")
                good = [self.commit("feat(%s): good one" % transport)]
                run = self.push(url, "HEAD:main")
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                self.assertEqual(self.run_git(self.bare, "rev-parse", "main").stdout.decode()
                                 .strip(), good[0])
                self.git("fetch", "-q", "origin")

                before = self.server_refs()
                self.commit("docs(%s): fine before" % transport)
                bad = self.commit("Added the %s thing" % transport)
                self.commit("test(%s): fine after" % transport)
                run = self.push(url, "HEAD:main", "HEAD:refs/heads/topic")
                self.assertRefusedShowing(run, before, [(bad, "Added the %s thing" % transport)])
                # Both refs were refused: git changes nothing of a refused push.
                self.assertNotIn(b"refs/heads/topic", self.server_refs())


class WhichCommitsTest(ServerTest):
    """Only what the push adds to the repository is judged."""

    def test_history_already_there_is_not_judged_again(self):
        url = "file://" + self.bare
        # The old branch anew, under another name: its bad commit is there.
        run = self.push(url, "origin/old:refs/heads/old-again")
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        # A merge of it into main, with good commits of its own.
        self.commit("feat(merge): before the merge")
        self.git("merge", "-q", "--no-ff", "-m", "Merge branch 'old'", "origin/old")
        self.commit("fix(merge): after the merge")
        run = self.push(url, "HEAD:main")
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertEqual(self.run_git(self.bare, "rev-parse", "main").stdout,
                         self.git("rev-parse", "HEAD").encode())
        # A commit refused once is judged again on the next push: it never
        # got into the repository.
        before = self.server_refs()
        bad = self.commit("bad after all")
        for _ in range(2):
            run = self.push(url, "HEAD:main")
            self.assertRefusedShowing(run, before, [(bad, "bad after all")])

    def test_tags_and_deletions_pass_and_git_messages_are_not_looked_at(self):
        url = "file://" + self.bare
        self.commit("no layout at all, tagged")
        self.git("tag", "-a", "-m", "release", "v1")
        self.git("tag", "light")
        run = self.push(url, "v1", "light", ":refs/heads/old")
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        refs = self.server_refs().decode()
        self.assertIn("refs/tags/v1", refs)
        self.assertIn("refs/tags/light", refs)
        self.assertNotIn("refs/heads/old ", refs)
        # git's own messages pass on a branch, as in the commit-msg check.
        self.git("reset", "-q", "--hard", "origin/main")
        self.commit("fix(core): to be reverted")
        self.git("revert", "--no-edit", "HEAD")
        self.commit("fixup! fix(core): to be reverted")
        run = self.push(url, "HEAD:main")
        self.assertEqual(run.returncode, 0, run.stderr.decode())

    def test_a_push_that_cannot_be_checked_is_refused(self):
        # Lines that are not git's: the check is not made, and says why.
        for lines in (b"nonsense\n", b"%s %s\n" % (ZERO.encode(), b"1" * 40)):
            with self.subTest(lines):
                run = subprocess.run([self.hook_path()], input=lines, cwd=self.bare,
                                     env=self.env, capture_output=True)
                self.assertEqual(run.returncode, 2, run.stderr.decode())
                self.assertIn("tijiao:", run.stderr.decode())
        # An object git does not have: git's complaint, and status 2.
        line = ("%s %s refs/heads/main\n" % (ZERO, "1" * 40)).encode()
        run = subprocess.run([self.hook_path()], input=line, cwd=self.bare,
                             env=dict(self.env, GIT_DIR=self.bare), capture_output=True)
        self.assertEqual(run.returncode, 2, run.stderr.decode())
        self.assertIn("无法检查推送的提交", run.stderr.decode())

    def hook_path(self):
        return os.path.join(self.bare, "hooks", "pre-receive")

    def test_gitlab_shows_one_line_on_its_own_pages(self):
        # GitLab passes the way a change came in GL_PROTOCOL; from its web
        # editor, merge button or API ("web") it shows only the lines that
        # begin with GL-HOOK-ERR:. A push (ssh, http) gets the report alone.
        bad = self.commit("not in the layout")
        for protocol, shown in (("web", True), ("ssh", False), ("http", False), (None, False)):
            with self.subTest(protocol):
                env = dict(self.env)
                if protocol:
                    env["GL_PROTOCOL"] = protocol
                before = self.server_refs()
                run = subprocess.run(["git", "push", "file://" + self.bare, "HEAD:main"],
                                     cwd=self.repo, env=env, capture_output=True, timeout=60)
                self.assertRefusedShowing(run, before, [(bad, "not in the layout")])
                # git pads each relayed line with spaces to clear the row.
                lines = [l.rstrip() for l in run.stderr.decode().splitlines()
                         if "GL-HOOK-ERR:" in l]
                expected = ["remote: GL-HOOK-ERR: tijiao: 提交信息不合格式 type(scope): subject, "
                            "被拒绝的提交共 1 个, 最早的是 %s" % bad[:12]] if shown else []
                self.assertEqual(lines, expected)

    def test_gitlab_and_gitea_run_it_from_pre_receive_d_under_any_name(self):
        # As Gitea's hooks/pre-receive runs each file of pre-receive.d, with
        # the lines on its standard input.
        folder = os.path.join(self.bare, "hooks", "pre-receive.d")
        os.mkdir(folder)
        os.symlink(BIN, os.path.join(folder, "tijiao"))
        runner = os.path.join(self.root, "runner")
        with open(runner, "w") as f:
            f.write('#!/bin/sh\ndata=$(cat)\nfor hook in "$GIT_DIR"/hooks/pre-receive.d/*; do\n'
                    '  printf "%s\\n" "$data" | "$hook" || exit $?\ndone\n')
        os.chmod(runner, 0o755)
        self.install_hook(runner)
        before = self.server_refs()
        bad = self.commit("not in the layout")
        self.assertRefusedShowing(self.push("file://" + self.bare, "HEAD:main"), before,
                                  [(bad, "not in the layout")])


class OldGitTest(ServerTest):
    """The server's git before quarantine (1.8.3) and with it (2.17)."""

    def test_each_git_refuses_only_what_the_push_adds(self):
        system_path = self.env["PATH"]
        for version in OLD_VERSIONS:
            with self.subTest(git=version):
                prefix = os.path.abspath(os.path.join(CACHE, version))
                git = os.path.join(prefix, "bin", "git")
                require(self, os.path.isfile(os.path.join(prefix, ".complete")) and
                        os.access(git, os.X_OK), "git %s (in %s)" % (version, prefix),
                        "scripts/old-gits")
                env = dict(self.env, PATH=os.path.join(prefix, "bin") + ":" + system_path,
                           GIT_EXEC_PATH=os.path.join(prefix, "libexec", "git-core"))
                push = lambda *refspecs: subprocess.run(
                    ["git", "push", "file://" + self.bare, *refspecs], cwd=self.repo, env=env,
                    capture_output=True, timeout=60)
                self.git("reset", "-q", "--hard", "origin/main")
                run = push("origin/old:refs/heads/old-%s" % version)
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                before = self.server_refs()
                bad = self.commit("bad for %s" % version)
                self.assertRefusedShowing(push("HEAD:main"), before,
                                          [(bad, "bad for %s" % version)])
                self.git("commit", "-q", "--amend", "-m", "fix(git): good for %s" % version)
                run = push("HEAD:main")
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                self.git("fetch", "-q", "origin")


class RangeTest(ScratchTest):
    """tijiao-pre-receive BASE..TIP in a clone, as CI runs it."""

    def setUp(self):
        super().setUp()
        self.link = os.path.join(self.mkdir("bin"), "tijiao-pre-receive")
        os.symlink(BIN, self.link)
        self.base = self.commit("feat(ci): base")

    def commit(self, message):
        self.git("commit", "-q", "--allow-empty", "-m", message)
        return self.git("rev-parse", "HEAD").strip()

    def check(self, *args, cwd=None):
        return subprocess.run([self.link, *args], cwd=cwd or self.repo, env=self.env,
                              capture_output=True, timeout=60)

    def test_a_good_range_passes_and_a_bad_commit_fails_it(self):
        self.commit("fix(ci): one")
        self.commit("docs(ci): two")
        run = self.check(self.base + "..HEAD")
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        self.assertIn(" 2 个提交, 提交信息都合格式", run.stdout.decode())
        # The tip left out is HEAD; a base given by name works as well.
        self.git("tag", "base", self.base)
        self.assertEqual(self.check("base..").returncode, 0)

        bad = self.commit("\x1b]0;title\x07Fix things")
        self.commit("test(ci): after it")
        run = self.check("base..HEAD")
        self.assertEqual(run.returncode, 1, run.stderr.decode())
        said = run.stderr.decode()
        self.assertIn("tijiao: base..HEAD 中有 1 个提交的提交信息不合格式", said)
        self.assertIn("提交 %s:\n" % bad[:12], said)
        # The header's control characters are shown as marks, never sent.
        self.assertIn("  \ufffd]0;title\ufffdFix things\n", said)
        self.assertNotIn("\x1b", said)
        self.assertIn("git push --force-with-lease", said)

    def test_twenty_shown_in_full_and_the_rest_counted(self):
        for i in range(23):
            self.commit("bad %d" % i)
        run = self.check(self.base + "..")
        said = run.stderr.decode()
        self.assertEqual(run.returncode, 1, said)
        self.assertEqual(said.count("\n提交 "), 20)
        self.assertIn("  bad 19\n", said)
        self.assertNotIn("  bad 20\n", said)
        self.assertIn("另有 3 个提交也不合格式", said)
        self.assertIn("git rebase -i %s~1" % self.git("rev-parse", "HEAD~22").strip()[:12], said)

    def test_a_range_that_cannot_be_checked_is_never_a_pass(self):
        self.commit("bad but unseen")
        outside = self.mkdir("outside")
        cases = [
            ("a missing base", ["origin/main..HEAD"], self.repo, "范围的起点不存在"),
            # GitHub's "before" of a branch's first push.
            ("an all-zero base", [ZERO + "..HEAD"], self.repo, "范围的起点不存在"),
            ("a missing tip", [self.base + "..nope"], self.repo, "范围的终点不存在"),
            ("no repository", [self.base + "..HEAD"], outside, "这里不是 git 仓库"),
            ("an option for a base", ["--all..HEAD"], self.repo, "用法"),
            ("no range", [self.base], self.repo, "用法"),
            ("a symmetric range", [self.base + "...HEAD"], self.repo, "用法"),
            ("two ranges", [self.base + "..HEAD", "x..y"], self.repo, "用法"),
        ]
        for what, args, cwd, said in cases:
            with self.subTest(what):
                run = self.check(*args, cwd=cwd)
                self.assertEqual(run.returncode, 2, run.stderr.decode())
                self.assertIn(said, run.stderr.decode())
                self.assertEqual(run.stdout, b"")

    def test_a_shallow_clone_cut_inside_the_range_is_an_error_until_fetched(self):
        for i in range(3):
            self.commit("fix(ci): %d" % i)
        self.git("tag", "base")
        bad = self.commit("bad one")
        self.commit("fix(ci): last")
        clone = os.path.join(self.root, "clone")
        subprocess.run(["git", "clone", "-q", "--depth=1", "file://" + self.repo, clone],
                       env=self.env, check=True)
        # The base fetched alone, as CI is often told: the commits between
        # are still missing.
        subprocess.run(["git", "fetch", "-q", "--depth=1", "origin", "tag", "base"], cwd=clone,
                       env=self.env, check=True)
        run = self.check("base..HEAD", cwd=clone)
        self.assertEqual(run.returncode, 2, run.stderr.decode())
        self.assertIn("浅克隆的历史在提交", run.stderr.decode())
        subprocess.run(["git", "fetch", "-q", "--unshallow", "origin"], cwd=clone, env=self.env,
                       check=True)
        run = self.check("base..HEAD", cwd=clone)
        self.assertEqual(run.returncode, 1, run.stderr.decode())
        self.assertIn("提交 %s:" % bad[:12], run.stderr.decode())

    def test_help_and_a_terminal_get_the_usage(self):
        run = self.check("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn("tijiao-pre-receive 起点..终点", run.stdout.decode())
        # Run by hand at a terminal, with no lines to read: told how to
        # run it rather than left waiting.
        master, slave = os.openpty()
        try:
            run = subprocess.run([self.link], stdin=slave, cwd=self.repo, env=self.env,
                                 capture_output=True, timeout=10)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(run.returncode, 2)
        self.assertIn("tijiao-pre-receive 起点..终点", run.stderr.decode())


@measures("time")
class HundredThousandTest(ServerTest):
    """A push of 100,000 new commits, made with git fast-import, checked
    within three times what `git rev-list --count` takes for the same
    commits, both timed by the hook in git's quarantine."""

    @unittest.skipIf(OLD_KERNEL or os.environ.get("TIJIAO_SANITIZED") == "1",
                     documented("a measure of the optimized build; the short pushes cover the "
                                "old kernel's and the sanitizers' paths"))
    def test_a_push_of_100000_commits(self):
        count = 100_000
        parts = []
        for i in range(count):
            message = b"feat(scope%d): change %d\n" % (i % 37, i) if i < count - 1 else \
                b"the last one is out of the layout\n"
            parts.append(b"commit refs/heads/big\ncommitter T <t@example.com> %d +0000\n"
                         b"data %d\n%s\n" % (1700000000 + i, len(message), message))
        # As bench/make_repo.py finds: with the C library's usual settings
        # fast-import spends most of its time growing and shrinking the heap.
        subprocess.run(["git", "fast-import", "--quiet"], cwd=self.repo,
                       env=dict(self.env, MALLOC_TOP_PAD_=str(256 << 20)),
                       input=b"".join(parts), check=True)
        times = os.path.join(self.root, "times")
        wrapper = os.path.join(self.root, "timed-hook")
        link = os.path.join(self.root, "tijiao-pre-receive")
        os.symlink(BIN, link)
        with open(wrapper, "w") as f:
            f.write('#!/bin/bash\nread -r old new ref\n'
                    's=$(date +%%s%%N); n=$(git rev-list --count "$new" --not --all); '
                    'm=$(date +%%s%%N)\n'
                    'echo "$old $new $ref" | %s; status=$?; e=$(date +%%s%%N)\n'
                    'echo "$n $((m - s)) $((e - m))" >%s\nexit $status\n' % (link, times))
        os.chmod(wrapper, 0o755)
        self.install_hook(wrapper)
        before = self.server_refs()
        started = time.monotonic()
        # git's own share of the work made small: no compression, no
        # search for deltas among 100,000 commits.
        run = subprocess.run(["git", "-c", "pack.compression=0", "-c", "pack.window=0", "push",
                              "file://" + self.bare, "big"], cwd=self.repo, env=self.env,
                             capture_output=True, timeout=120)
        wall = time.monotonic() - started
        bad = self.git("rev-parse", "big").strip()
        self.assertRefusedShowing(run, before, [(bad, "the last one is out of the layout")])
        with open(times) as f:
            listed, rev_list_ns, tijiao_ns = map(int, f.read().split())
        self.assertEqual(listed, count)
        print("100,000 commits: tijiao %.2f s, git rev-list --count %.2f s, push %.1f s" % (
            tijiao_ns / 1e9, rev_list_ns / 1e9, wall))
        self.assertLessEqual(tijiao_ns, 3 * rev_list_ns + 200_000_000)


if __name__ == "__main__":
    unittest.main()
