"""tijiao from npm, as a JavaScript team gets it: the packages that
scripts/package makes, published to a registry of the test's own (verdaccio
on 127.0.0.1), installed into scratch projects with `npm i -D` and
`pnpm add -D`, wired in with husky 9 as doc/hooks.md says; and where no
platform package fits, the commands saying so in Chinese and English."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

import test_hook_runners as runners
from harness import BIN, TYPE_PROMPT, ScratchTest, answer_at_terminal
from skips import documented, missing

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
# verdaccio and pnpm, as scripts/setup-deps installs them.
TOOLS = os.path.abspath(os.environ.get("TIJIAO_NPM_TOOLS", os.path.join(SOURCE, ".cache",
                                                                        "npm-tools")))
VERDACCIO = os.path.join(TOOLS, "node_modules", "verdaccio", "bin", "verdaccio")
PNPM = os.path.join(TOOLS, "node_modules", "pnpm", "bin", "pnpm.cjs")
COMMANDS = ("tijiao", "git-tijiao", "tijiao-prepare-commit-msg", "tijiao-commit-msg",
            "tijiao-pre-receive")
REFUSED = "tijiao: 提交信息不合格式, 未提交"
NO_PROGRAM_ZH = "tijiao：没有找到适合本机"
NO_PROGRAM_EN = "tijiao: no tijiao program for this machine"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Registry:
    """verdaccio on 127.0.0.1 with no uplink: it holds what is published to
    it and nothing else. Started once for the file."""

    def __init__(self, root):
        self.root = root
        self.process = None
        storage = os.path.join(root, "storage")
        self.config = os.path.join(root, "config.yaml")
        with open(self.config, "w") as f:
            f.write("storage: %s\n"
                    "auth:\n  htpasswd:\n    file: %s\n    max_users: 10\n"
                    "uplinks: {}\n"
                    "packages:\n  '**':\n    access: $all\n    publish: $authenticated\n"
                    "web:\n  enable: false\n"
                    "log: {type: stdout, format: json, level: warn}\n"
                    % (storage, os.path.join(root, "htpasswd")))

    def start(self):
        # A port that was free a moment ago may be taken by then: another.
        for _ in range(5):
            self.port = free_port()
            self.url = "http://127.0.0.1:%d/" % self.port
            self.log = open(os.path.join(self.root, "verdaccio.log"), "wb")
            self.process = subprocess.Popen(
                ["node", VERDACCIO, "--config", self.config, "--listen",
                 "127.0.0.1:%d" % self.port], stdin=subprocess.DEVNULL, stdout=self.log,
                stderr=subprocess.STDOUT, start_new_session=True)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and self.process.poll() is None:
                try:
                    with urllib.request.urlopen(self.url + "-/ping", timeout=2) as answer:
                        if answer.status == 200:
                            return self.add_user()
                except OSError:
                    time.sleep(0.1)
            self.stop()
        raise AssertionError("verdaccio did not start: see %s" % self.log.name)

    def add_user(self):
        body = json.dumps({"name": "tester", "password": "tester-password"}).encode()
        request = urllib.request.Request(self.url + "-/user/org.couchdb.user:tester", data=body,
                                         method="PUT",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as answer:
            token = json.load(answer)["token"]
        self.npmrc = os.path.join(self.root, "npmrc")
        with open(self.npmrc, "w") as f:
            f.write("registry=%s\n//127.0.0.1:%d/:_authToken=%s\n" % (self.url, self.port, token))

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            self.process.wait(timeout=30)
        self.log.close()


LAUNCHER = os.path.join(SOURCE, "packaging", "npm", "launcher.sh")
PLATFORM = {"x86_64": "linux-x64", "aarch64": "linux-arm64"}.get(os.uname().machine)
OTHER_PLATFORM = "linux-arm64" if PLATFORM == "linux-x64" else "linux-x64"
# A stand-in for the program: which file was run, under what name, with what.
PROGRAM = '#!/bin/sh\nprintf "%s|%s\\n" "$0" "$*"\n'


class LauncherLayouts(ScratchTest):
    """The launcher in each way a package manager (or a person) lays the
    packages out, without a registry: it must run the platform package's
    program under the name that keeps the role, or say that none is there."""

    def layout(self, main, platforms):
        """The package tijiao at |main| (its four launchers) and the
        platform packages at |platforms| (PLATFORM: directory), each with a
        stand-in program under the five names; all relative to the root."""
        for command in COMMANDS:
            path = os.path.join(self.root, main, "bin", command)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy(LAUNCHER, path)
            os.chmod(path, 0o755)
        for platform, where in platforms.items():
            for command in COMMANDS:
                path = os.path.join(self.root, where, "bin", command)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(PROGRAM)
                os.chmod(path, 0o755)

    def link(self, link, target):
        path = os.path.join(self.root, link)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target, path)

    def launch(self, command):
        return subprocess.run([os.path.join(self.root, command), "a b", "c"], env=self.env,
                              capture_output=True, text=True, timeout=30)

    def test_runs_the_platform_program_under_the_commands_name(self):
        if not PLATFORM:
            self.skipTest(documented("no platform package is made for %s" % os.uname().machine))
        npm_platform = "p/node_modules/@tijiao/" + PLATFORM
        pnpm_main = "p/node_modules/.pnpm/tijiao@1.0.0/node_modules/tijiao"
        pnpm_platform = ("p/node_modules/.pnpm/tijiao@1.0.0/node_modules/@tijiao/" + PLATFORM)
        cases = [
            # label, main package, platform packages, links, command run,
            # the program expected to run
            ("npm: .bin links, the platform package hoisted", "p/node_modules/tijiao",
             {PLATFORM: npm_platform, OTHER_PLATFORM: "p/node_modules/@tijiao/" + OTHER_PLATFORM},
             [("p/node_modules/.bin/%s", "../tijiao/bin/%s")], "p/node_modules/.bin/%s",
             npm_platform + "/bin/%s"),
            ("npm: nested under the package", "p/node_modules/tijiao",
             {PLATFORM: "p/node_modules/tijiao/node_modules/@tijiao/" + PLATFORM},
             [("p/node_modules/.bin/%s", "../tijiao/bin/%s")], "p/node_modules/.bin/%s",
             "p/node_modules/tijiao/node_modules/@tijiao/%s/bin/%%s" % PLATFORM),
            ("pnpm: the virtual store, run by its path", pnpm_main, {PLATFORM: pnpm_platform},
             [], pnpm_main + "/bin/%s", pnpm_platform + "/bin/%s"),
            ("pnpm: .bin linked into the store", pnpm_main, {PLATFORM: pnpm_platform},
             [("p/node_modules/.bin/%s", "../.pnpm/tijiao@1.0.0/node_modules/tijiao/bin/%s")],
             "p/node_modules/.bin/%s", pnpm_platform + "/bin/%s"),
            ("a node_modules further up", "p/packages/app/node_modules/tijiao",
             {PLATFORM: npm_platform}, [], "p/packages/app/node_modules/tijiao/bin/%s",
             npm_platform + "/bin/%s"),
        ]
        for label, main, platforms, links, command, program in cases:
            for name in COMMANDS:
                with self.subTest(label, command=name):
                    shutil.rmtree(os.path.join(self.root, "p"), ignore_errors=True)
                    self.layout(main, platforms)
                    for link, target in links:
                        self.link(link % name, target % name)
                    result = self.launch(command % name)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    ran, args = result.stdout.rstrip("\n").split("|")
                    self.assertEqual(os.path.realpath(ran),
                                     os.path.realpath(os.path.join(self.root, program % name)))
                    self.assertEqual(os.path.basename(ran), name)
                    self.assertEqual(args, "a b c")

    def test_a_hooks_name_keeps_its_role(self):
        # A link in a hooks folder, named as git's hook, to npm's command:
        # the hook's program runs, whichever command the link points at.
        if not PLATFORM:
            self.skipTest(documented("no platform package is made for %s" % os.uname().machine))
        self.layout("p/node_modules/tijiao", {PLATFORM: "p/node_modules/@tijiao/" + PLATFORM})
        for command in COMMANDS:
            self.link("p/node_modules/.bin/" + command, "../tijiao/bin/" + command)
        for hook, command, expected in (
                ("commit-msg", "tijiao-commit-msg", "tijiao-commit-msg"),
                ("prepare-commit-msg", "tijiao-prepare-commit-msg", "tijiao-prepare-commit-msg"),
                ("commit-msg", "tijiao", "tijiao-commit-msg"),
                ("pre-receive", "tijiao-pre-receive", "tijiao-pre-receive")):
            with self.subTest(hook=hook, command=command):
                link = "p/.git/hooks/" + hook
                if os.path.lexists(os.path.join(self.root, link)):
                    os.remove(os.path.join(self.root, link))
                self.link(link, "../../node_modules/.bin/" + command)
                result = self.launch(link)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.path.basename(result.stdout.split("|")[0]), expected)

    def test_says_so_where_no_platform_package_fits(self):
        cases = [
            ("none installed", {}),
            # Copied from a machine of another processor (a container over
            # the host's node_modules): never run a program for that one.
            ("only the other processor's", {OTHER_PLATFORM: "p/node_modules/@tijiao/"
                                            + OTHER_PLATFORM}),
        ]
        for label, platforms in cases:
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.root, "p"), ignore_errors=True)
                self.layout("p/node_modules/tijiao", platforms)
                self.link("p/node_modules/.bin/tijiao", "../tijiao/bin/tijiao")
                result = self.launch("p/node_modules/.bin/tijiao")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertIn(NO_PROGRAM_ZH, result.stderr)
                self.assertIn(NO_PROGRAM_EN, result.stderr)
                self.assertIn("@tijiao/" + (PLATFORM or "linux-x64"), result.stderr)


class NpmPackages(runners.RunnerCase):
    """The repository of the hook tests (test_hook_runners), made a
    JavaScript project: package.json, and tijiao and husky from the
    registry. The program itself is on no PATH but npm's."""

    @classmethod
    def setUpClass(cls):
        cls.shared = None
        if os.environ.get("TIJIAO_SANITIZED"):
            raise unittest.SkipTest(documented(
                "the npm packages carry the static release program, not a sanitizer build"))
        if os.environ.get("TIJIAO_OLD_KERNEL"):
            raise unittest.SkipTest(documented("Node.js does not run as on Linux 3.10"))
        cls.missing = [missing(what, installs) for what, found, installs in (
            ("verdaccio", os.path.exists(VERDACCIO), "verdaccio"),
            ("pnpm", os.path.exists(PNPM), "pnpm"),
            ("npm", shutil.which("npm"), "npm"),
            ("the npm cache with husky", os.path.isdir(runners.NPM_CACHE), "husky"),
        ) if not found]
        if cls.missing:
            return
        cls.shared = tempfile.mkdtemp(prefix="tijiao-npm-")
        cls.registry = Registry(cls.shared)
        cls.registry.start()
        try:
            cls.publish()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.shared:
            cls.registry.stop()
            shutil.rmtree(cls.shared, ignore_errors=True)
            cls.shared = None

    @classmethod
    def publish(cls):
        """The three packages, made by scripts/package from the program under
        test (for x86-64: this machine's), and husky from the npm cache."""
        dist = os.path.join(cls.shared, "dist")
        made = subprocess.run(
            ["bash", os.path.join(SOURCE, "scripts", "package"), "--out", dist, "--build",
             os.path.join(cls.shared, "build"), "--x64-program", BIN, "npm"],
            capture_output=True, text=True, timeout=120)
        assert made.returncode == 0, made.stdout + made.stderr
        cls.made = [line.split(" ", 1)[1] for line in made.stdout.splitlines()
                    if line.startswith("package: ")]
        npm = ["npm", "--userconfig", cls.registry.npmrc, "--cache",
               os.path.join(cls.shared, "npm-cache"), "--no-audit", "--no-fund"]
        husky = subprocess.run(npm + ["pack", runners.HUSKY, "--offline", "--registry",
                                      "https://registry.npmjs.org/", "--cache",
                                      runners.NPM_CACHE, "--pack-destination", dist],
                               capture_output=True, text=True, timeout=120)
        assert husky.returncode == 0, husky.stderr
        for tgz in cls.made + [os.path.join(dist, husky.stdout.strip().splitlines()[-1])]:
            published = subprocess.run(npm + ["publish", tgz, "--tag", "latest"],
                                       capture_output=True, text=True, timeout=120)
            assert published.returncode == 0, tgz + ": " + published.stderr
        cls.npm = npm

    def setUp(self):
        super().setUp()
        for problem in self.missing:
            if os.environ.get("CI"):
                self.fail(problem)
            self.skipTest(problem)
        # The program only through the packages: not the hook tests' links.
        self.env["PATH"] = os.environ.get("PATH", "/usr/bin:/bin")
        self.env["npm_config_userconfig"] = self.registry.npmrc
        self.write("package.json", '{"name": "scratch", "version": "1.0.0", "private": true}\n')
        self.write(".gitignore", "node_modules/\n")

    def run_in_project(self, *args, timeout=180):
        return subprocess.run(list(args), cwd=self.repo, env=self.env, capture_output=True,
                              text=True, timeout=timeout, stdin=subprocess.DEVNULL)

    def npm_install(self, *args):
        result = self.run_in_project(*self.npm, "install", "--prefer-offline", *args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def pnpm_add(self, *args):
        result = self.run_in_project(
            "node", PNPM, "add", "--store-dir", os.path.join(self.shared, "pnpm-store"),
            "--prefer-offline", "--reporter=append-only", *args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result

    def wire_husky(self, exec_husky):
        result = self.run_in_project(*exec_husky)  # husky 9's set-up: core.hooksPath
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # As doc/hooks.md has them.
        self.write(".husky/prepare-commit-msg", 'tijiao-prepare-commit-msg "$@"\n')
        self.write(".husky/commit-msg", 'tijiao-commit-msg "$1"\n')

    def installed(self, platform):
        """Whether @tijiao/PLATFORM is installed: in node_modules (npm
        hoists it) or in pnpm's store of the project, node_modules/.pnpm."""
        modules = os.path.join(self.repo, "node_modules")
        places = [os.path.join(modules, "@tijiao", platform)]
        pnpm_store = os.path.join(modules, ".pnpm")
        if os.path.isdir(pnpm_store):
            places += [os.path.join(pnpm_store, entry, "node_modules", "@tijiao", platform)
                       for entry in os.listdir(pnpm_store)]
        return any(os.path.isfile(os.path.join(place, "bin", "tijiao")) for place in places)

    def assert_uses_the_packages(self, tool):
        self.assertTrue(self.installed("linux-x64"), tool)
        self.assertFalse(self.installed("linux-arm64"), tool)
        for command in COMMANDS:
            path = os.path.join(self.repo, "node_modules", ".bin", command)
            self.assertTrue(os.access(path, os.X_OK), "%s: no .bin/%s" % (tool, command))
        # What the launchers run is the program the packages were made from.
        about = self.run_in_project(*self.npx, "tijiao", "-author")
        self.assertEqual(about.returncode, 0, about.stderr)
        expected = subprocess.run([BIN, "-author"], capture_output=True, text=True).stdout
        self.assertEqual(about.stdout, expected)
        self.assertIn("tijiao ", about.stdout.splitlines()[-1])

    def dialogue_and_refusal(self):
        """A plain `git commit` at a terminal asks; a `-m` in the layout
        commits without asking; one out of it is refused by the check."""
        before = self.head()
        t = self.at_terminal("git commit")
        answer_at_terminal(t)
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertEqual(self.git("rev-parse", "HEAD~1").strip(), before)
        self.assertEqual(self.head_message(), runners.ANSWERED)
        self.assertEqual(self.editor_runs(), 1)
        t.kill()

        self.stage("file.txt", "three\n")
        t = self.at_terminal("git commit -m 'fix(m): given'")
        self.assertEqual(self.wait_status(), 0, t.screen())
        self.assertNotIn(TYPE_PROMPT.strip(), t.screen())
        self.assertEqual(self.head_message(), "fix(m): given\n")
        t.kill()

        self.stage("file.txt", "four\n")
        head = self.head()
        refused = self.run_in_project("git", "commit", "-m", "Fix it", timeout=60)
        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertIn(REFUSED, refused.stdout + refused.stderr)
        self.assertEqual(self.head(), head)

    def test_npm_install_save_dev(self):
        self.npx = ["npx", "--no-install"]
        self.npm_install("--save-dev", "tijiao", "husky")
        self.assert_uses_the_packages("npm")
        self.wire_husky(["npx", "--no-install", "husky"])
        self.dialogue_and_refusal()

    def test_pnpm_add_dev(self):
        self.npx = ["node", PNPM, "exec"]
        self.pnpm_add("-D", "tijiao", "husky")
        self.assert_uses_the_packages("pnpm")
        self.wire_husky(["node", PNPM, "exec", "husky"])
        self.dialogue_and_refusal()

    def test_no_package_fits(self):
        # Another system (npm chooses by os and cpu; --dry-run shows what
        # it would take), or the optional dependencies left out.
        dry = self.run_in_project(*self.npm, "install", "--prefer-offline", "--dry-run",
                                  "--os=darwin", "--save-dev", "tijiao")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("add tijiao ", dry.stdout)
        self.assertNotIn("@tijiao/", dry.stdout)
        for label, args in (("another system", ["--os=darwin"]),
                            ("another processor", ["--cpu=ia32"]),
                            ("optional dependencies left out", ["--omit=optional"])):
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.repo, "node_modules"), ignore_errors=True)
                self.npm_install("--save-dev", *args, "tijiao")
                self.assertFalse(self.installed("linux-x64") or self.installed("linux-arm64"))
                for command in COMMANDS:
                    result = self.run_in_project(
                        os.path.join(self.repo, "node_modules", ".bin", command), "-author")
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(NO_PROGRAM_ZH, result.stderr)
                    self.assertIn(NO_PROGRAM_EN, result.stderr)
                    self.assertIn("@tijiao/linux-x64", result.stderr)
                    self.assertIn("--omit=optional", result.stderr)


if __name__ == "__main__":
    unittest.main()
