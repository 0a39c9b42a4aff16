"""The signed apt and yum repositories that scripts/repositories makes, used
as their users use them: apt installs tijiao from a deb822 source with
Signed-By (served over HTTP by the test's own server on 127.0.0.1, as a web
server serves the release), takes the next version from it, removes it and
leaves nothing behind, and refuses a file:// repository that is unsigned,
signed by another key or changed after signing; dnf, with gpgcheck and
repo_gpgcheck, installs it from the yum repository (over HTTP too) and
refuses metadata signed by another key and a package not signed at all. The script's refusals leave what was published as
it was.

Run by scripts/check-package with the packages it has just built (the
Debian build's .deb and the static build's RPM), as root:
    python3 tests/e2e/package_repositories.py DEB RPM
The signing keys are throw-away ones in a scratch GNUPGHOME. apt and dnf
install into scratch roots of their own: the machine's apt, dpkg and rpm
databases are not touched. apt's root starts from a copy of this machine's
dpkg status, so the .deb's dependencies (git, the C and C++ libraries,
utf8proc) are met by what is installed here, and the program installed
there runs with them. dnf's root has an empty rpm database holding a stand-in
for the distribution's git (an RPM named git, with no files, built here):
no distribution is installed there, and the program it installs is the
static one, which needs only a git on PATH (this machine's)."""

import filecmp
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "repositories")
PACKAGES = {}  # "deb" and "rpm": the packages to publish, from the command line


def run(args, env=None, cwd=None, timeout=300):
    return subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=timeout)


def output(result):
    return "status %d\nstdout:\n%s\nstderr:\n%s" % (result.returncode, result.stdout,
                                                     result.stderr)


def tree(path, skip=()):
    """Every file and folder under |path| but those under the folders
    |skip| (relative), with a link's target."""
    found = set()
    for folder, dirs, files in os.walk(path):
        relative = os.path.relpath(folder, path)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(relative, d)) not in skip]
        for name in dirs + files:
            full = os.path.join(folder, name)
            entry = os.path.relpath(full, path)
            found.add(entry + (" -> " + os.readlink(full) if os.path.islink(full) else ""))
    return found


def same_tree(a, b):
    """Whether the folders |a| and |b| hold the same files, byte for byte."""
    if tree(a) != tree(b):
        return False
    for entry in tree(a):
        full = os.path.join(a, entry)
        if os.path.isfile(full) and not os.path.islink(full):
            if not filecmp.cmp(full, os.path.join(b, entry), shallow=False):
                return False
    return True


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Published(unittest.TestCase):
    """A scratch folder with two throw-away keys, the release's and someone
    else's, in a GNUPGHOME of its own, and the repositories the script made
    from the packages, signed with the release's key, in `out`."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tijiao-repositories-")
        # Removed however the set-up ends; gpg's agent for the scratch
        # keyring (started by the first key) ends before it.
        cls.addClassCleanup(shutil.rmtree, cls.scratch, ignore_errors=True)
        cls.addClassCleanup(lambda: hasattr(cls, "env") and
                            run(["gpgconf", "--kill", "all"], env=cls.env))
        # apt reads file:// sources as its unprivileged user, as a user's
        # apt does from a web server: the scratch tree is readable to all.
        os.chmod(cls.scratch, 0o755)
        gnupg = os.path.join(cls.scratch, "gnupg")
        os.mkdir(gnupg, 0o700)
        # Debian's rpm keeps its database in ~/.rpmdb; the distributions dnf
        # is for, and the scratch roots here, in /var/lib/rpm (as dnf reads
        # it through librpm, which takes the macro from ~/.rpmmacros).
        home = os.path.join(cls.scratch, "home")
        os.mkdir(home)
        with open(os.path.join(home, ".rpmmacros"), "w") as f:
            f.write("%_dbpath /var/lib/rpm\n")
        cls.env = dict(os.environ, GNUPGHOME=gnupg, HOME=home, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        # The test's own server on 127.0.0.1 is reached directly.
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                     "ALL_PROXY"):
            cls.env.pop(name, None)
        cls.key = cls.make_key("tijiao release <release@example.com>")
        cls.other_key = cls.make_key("someone else <else@example.com>")
        cls.out = os.path.join(cls.scratch, "out")
        cls.url = "file://" + cls.out
        cls.publish(cls.out, PACKAGES["deb"], PACKAGES["rpm"])

    @classmethod
    def make_key(cls, user):
        result = run(["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "",
                      "--quick-gen-key", user, "rsa3072", "sign", "1d"], env=cls.env)
        assert result.returncode == 0, output(result)
        listing = run(["gpg", "--batch", "--with-colons", "--list-secret-keys", user],
                      env=cls.env).stdout
        return re.search(r"^fpr:+([0-9A-F]{40}):", listing, re.M).group(1)

    @classmethod
    def publish(cls, out, *packages, key=None, url=None, check=True):
        result = run(["bash", SCRIPT, "--key", key or cls.key, "--url", url or "file://" + out,
                      "--out", out, *packages], env=cls.env)
        if check:
            assert result.returncode == 0, output(result)
        return result

    @classmethod
    def sign(cls, key, *args):
        result = run(["gpg", "--batch", "--yes", "--local-user", key, "--digest-algo", "SHA512",
                      *args], env=cls.env)
        assert result.returncode == 0, output(result)

    def served(self, name):
        """An empty folder served over HTTP by a server of the test's own
        on 127.0.0.1 (a free port), as a web server serves the published
        tree; stopped at the test's end. Returns the folder and its URL."""
        folder = os.path.join(self.scratch, name)
        os.mkdir(folder)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        handler = functools.partial(QuietHandler, directory=folder)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return folder, "http://127.0.0.1:%d" % server.server_address[1]

    def copy_of_out(self, name):
        """A copy of the published tree, its users' files pointing at it."""
        copy = os.path.join(self.scratch, name)
        shutil.copytree(self.out, copy, symlinks=True)
        self.addCleanup(shutil.rmtree, copy, ignore_errors=True)
        for users_file in ("tijiao.sources", "tijiao.repo"):
            path = os.path.join(copy, users_file)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(text.replace(self.url + "/", "file://" + copy + "/"))
        return copy


def repacked_deb(deb, version, folder):
    """|deb| as version |version|: the next release, for apt to upgrade to."""
    unpacked = os.path.join(folder, "unpacked")
    subprocess.run(["dpkg-deb", "-R", deb, unpacked], check=True)
    control = os.path.join(unpacked, "DEBIAN", "control")
    with open(control) as f:
        text = re.sub(r"(?m)^Version: .*$", "Version: " + version, f.read())
    with open(control, "w") as f:
        f.write(text)
    arch = subprocess.run(["dpkg-deb", "-f", deb, "Architecture"], check=True,
                          capture_output=True, text=True).stdout.strip()
    target = os.path.join(folder, "tijiao_%s_%s.deb" % (version, arch))
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", unpacked, target], check=True,
                   capture_output=True)
    shutil.rmtree(unpacked)
    return target


class Apt(Published):
    def apt_root(self, out=None, trusted_key=None, url=None):
        """A scratch root for apt and dpkg with the source file the script
        wrote for |out| (default: the published repositories), its key where
        Signed-By says, under that root, and |trusted_key| (a fingerprint)
        among the keys apt trusts for every source. Returns the root and the
        environment that points apt at it."""
        out = out or self.out
        root = tempfile.mkdtemp(prefix="apt-root-", dir=self.scratch)
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        os.chmod(root, 0o755)
        for folder in ("etc/apt/sources.list.d", "etc/apt/apt.conf.d", "etc/apt/preferences.d",
                       "etc/apt/trusted.gpg.d", "etc/apt/keyrings", "var/lib/apt/lists/partial",
                       "var/cache/apt/archives/partial", "var/lib/dpkg/info",
                       "var/lib/dpkg/updates", "var/log/apt"):
            os.makedirs(os.path.join(root, folder))
        # What is installed here, as dpkg's database of that root: the
        # package lists without their files (only tijiao's are of interest),
        # and no triggers (other packages' triggers would run in that root).
        shutil.copy("/var/lib/dpkg/status", os.path.join(root, "var/lib/dpkg/status"))
        open(os.path.join(root, "var/lib/dpkg/available"), "w").close()
        for name in os.listdir("/var/lib/dpkg/info"):
            if name.endswith(".list"):
                open(os.path.join(root, "var/lib/dpkg/info", name), "w").close()
        if trusted_key:
            with open(os.path.join(root, "etc/apt/trusted.gpg.d/trusted.gpg"), "wb") as f:
                f.write(subprocess.run(["gpg", "--batch", "--export", trusted_key], env=self.env,
                                       check=True, capture_output=True).stdout)
        keyring = os.path.join(root, "etc/apt/keyrings/tijiao-archive-keyring.gpg")
        shutil.copy(os.path.join(out, "tijiao-archive-keyring.gpg"), keyring)
        with open(os.path.join(out, "tijiao.sources")) as f:
            sources = f.read()
        self.assertIn("Signed-By: /etc/apt/keyrings/tijiao-archive-keyring.gpg\n", sources)
        self.assertIn("URIs: %s/apt\n" % (url or "file://" + out), sources)
        with open(os.path.join(root, "etc/apt/sources.list.d/tijiao.sources"), "w") as f:
            f.write(sources.replace("/etc/apt/keyrings/", os.path.dirname(keyring) + "/"))
        conf = os.path.join(root, "apt.conf")
        with open(conf, "w") as f:
            f.write(textwrap.dedent("""\
                Dir "{root}/";
                Dir::State::status "{root}/var/lib/dpkg/status";
                Dir::Bin::dpkg "/usr/bin/dpkg";
                DPkg::Options {{ "--root={root}"; "--log={root}/var/log/dpkg.log"; }};
                """).format(root=root))
        return root, dict(self.env, APT_CONFIG=conf, DEBIAN_FRONTEND="noninteractive")

    def apt_get(self, env, *args):
        return run(["apt-get", "-q", "-y", *args], env=env)

    def installed_version(self, root):
        result = run(["dpkg-query", "--admindir=%s/var/lib/dpkg" % root, "-W",
                      "-f=${Status} ${Version}", "tijiao"])
        return result.stdout.split()[-1] if "install ok installed" in result.stdout else None

    def test_installs_upgrades_and_removes_without_a_trace(self):
        version = run(["dpkg-deb", "-f", PACKAGES["deb"], "Version"]).stdout.strip()
        # Over HTTP, as from the release's web server.
        out, url = self.served("out-upgrade")
        self.publish(out, PACKAGES["deb"], url=url)
        root, env = self.apt_root(out, url=url)
        # Outside dpkg's and apt's own records and logs.
        records = {"var"}
        before = tree(root, skip=records)

        update = self.apt_get(env, "update")
        self.assertEqual(update.returncode, 0, output(update))
        # No warning either: a weak digest, a missing Release field or an
        # unreadable source is said on W: lines with status 0.
        self.assertNotRegex(update.stdout + update.stderr, r"(?m)^[WE]:", output(update))
        self.assertIn("Get:1 %s/apt stable InRelease" % url, update.stdout, output(update))
        install = self.apt_get(env, "install", "tijiao")
        self.assertEqual(install.returncode, 0, output(install))
        self.assertEqual(self.installed_version(root), version)
        about = run([os.path.join(root, "usr/bin/git-tijiao"), "-author"])
        self.assertTrue(about.stdout.startswith("welcome to our website "), output(about))

        # The next release joins the published one; apt takes it.
        newer = repacked_deb(PACKAGES["deb"], version + "+next", self.scratch)
        self.addCleanup(os.remove, newer)
        self.publish(out, newer, url=url)
        self.assertTrue(os.path.exists(os.path.join(out, "apt/pool/main",
                                                    os.path.basename(PACKAGES["deb"]))))
        update = self.apt_get(env, "update")
        self.assertEqual(update.returncode, 0, output(update))
        upgrade = self.apt_get(env, "upgrade")
        self.assertEqual(upgrade.returncode, 0, output(upgrade))
        self.assertEqual(self.installed_version(root), version + "+next")

        purge = self.apt_get(env, "purge", "tijiao")
        self.assertEqual(purge.returncode, 0, output(purge))
        self.assertIsNone(self.installed_version(root))
        self.assertEqual(tree(root, skip=records), before)
        info = os.listdir(os.path.join(root, "var/lib/dpkg/info"))
        self.assertEqual([name for name in info if name.startswith("tijiao")], [])

    def test_refuses_what_the_key_did_not_sign(self):
        def unsigned(apt):
            os.remove(os.path.join(apt, "dists/stable/InRelease"))
            os.remove(os.path.join(apt, "dists/stable/Release.gpg"))

        def signed_by_another_key(apt):
            release = os.path.join(apt, "dists/stable/Release")
            self.sign(self.other_key, "--clearsign", "-o", release.replace("Release", "InRelease"),
                      release)
            self.sign(self.other_key, "-a", "-b", "-o", release + ".gpg", release)

        def list_changed(apt):
            # A package added to the list after the Release file was signed.
            with open(os.path.join(apt, "dists/stable/main/binary-amd64/Packages"), "a") as f:
                f.write("\nPackage: tijiao-extra\nVersion: 1\nArchitecture: amd64\n"
                        "Filename: pool/main/x.deb\nSize: 1\n")
            os.remove(os.path.join(apt, "dists/stable/main/binary-amd64/Packages.gz"))

        def package_changed(apt):
            pool = os.path.join(apt, "pool/main")
            for name in os.listdir(pool):
                with open(os.path.join(pool, name), "ab") as f:
                    f.write(b"\0")

        # name, what is done to the apt repository, where apt stops, what it
        # says, whether the other key is one apt trusts for other sources
        # (Signed-By names the one key for this source)
        cases = [
            ("unsigned", unsigned, "update", "is not signed", False),
            ("signed by another key", signed_by_another_key, "update", "NO_PUBKEY", False),
            ("signed by a key trusted elsewhere", signed_by_another_key, "update", "NO_PUBKEY",
             True),
            ("a list changed after signing", list_changed, "update", "Hash Sum mismatch", False),
            ("a package changed after signing", package_changed, "install", "Hash Sum mismatch",
             False),
        ]
        self.assertEqual(run(["dpkg-deb", "-f", PACKAGES["deb"], "Architecture"]).stdout.strip(),
                         "amd64", "the cases change the amd64 list")
        for name, change, stops_at, says, trusted in cases:
            with self.subTest(name):
                out = self.copy_of_out("out-" + name.replace(" ", "-"))
                change(os.path.join(out, "apt"))
                root, env = self.apt_root(out, trusted_key=self.other_key if trusted else None)
                before = tree(root, skip={"var"})
                update = self.apt_get(env, "update")
                install = self.apt_get(env, "install", "tijiao")
                failed = update if stops_at == "update" else install
                self.assertIn(says, failed.stdout + failed.stderr, output(failed))
                if stops_at == "update":
                    self.assertNotEqual(update.returncode, 0, output(update))
                self.assertNotEqual(install.returncode, 0, output(install))
                self.assertIsNone(self.installed_version(root))
                self.assertEqual(tree(root, skip={"var"}), before)


STAND_IN_GIT = textwrap.dedent("""\
    Name: git
    Version: 2.39.5
    Release: 0
    Summary: Stand-in for the distribution's git, which the test root lacks
    License: MIT
    BuildArch: noarch
    %description
    The machine's own git is the one run; this only tells rpm it is there.
    %files
    """)


class Dnf(Published):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        top = os.path.join(cls.scratch, "rpmbuild")
        recipe = os.path.join(cls.scratch, "stand-in-git.rpmbuild")
        with open(recipe, "w") as f:
            f.write(STAND_IN_GIT)
        result = run(["rpmbuild", "-bb", "--quiet", "--define", "_topdir " + top, recipe],
                     env=cls.env)
        assert result.returncode == 0, output(result)
        cls.stand_in_git = os.path.join(top, "RPMS", "noarch", "git-2.39.5-0.noarch.rpm")

    def install_root(self, out=None, url=None):
        """A root with an rpm database holding the stand-in git, and dnf's
        configuration for it with the repository file the script wrote for
        |out|. Returns the root and dnf's command line up to its command."""
        out = out or self.out
        root = tempfile.mkdtemp(prefix="dnf-root-", dir=self.scratch)
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        rpm = ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
        for args in (["--initdb"], ["-i", self.stand_in_git]):
            result = run(rpm + args, env=self.env)
            self.assertEqual(result.returncode, 0, output(result))
        repos = os.path.join(root, "..", os.path.basename(root) + "-repos.d")
        os.mkdir(repos)
        self.addCleanup(shutil.rmtree, repos, ignore_errors=True)
        with open(os.path.join(out, "tijiao.repo")) as f:
            repo = f.read()
        url = url or "file://" + out
        for line in ("gpgcheck=1", "repo_gpgcheck=1", "baseurl=%s/yum" % url,
                     "gpgkey=%s/tijiao-archive-keyring.asc" % url):
            self.assertIn(line + "\n", repo)
        shutil.copy(os.path.join(out, "tijiao.repo"), repos)
        conf = os.path.join(repos, "dnf.conf")
        with open(conf, "w") as f:
            f.write("[main]\nreposdir=%s\ncachedir=%s/cache\n" % (repos, repos))
        dnf = ["dnf", "-y", "--installroot", root, "--config", conf, "--setopt=reposdir=" + repos,
               "--releasever=1", "--noplugins"]
        return root, dnf

    def installed_version(self, root):
        result = run(["rpm", "--root", root, "--dbpath", "/var/lib/rpm", "-q",
                      "--queryformat", "%{VERSION}", "tijiao"], env=self.env)
        return result.stdout if result.returncode == 0 else None

    def test_installs_with_both_checks_and_removes(self):
        # Over HTTP, as from the release's web server.
        out, url = self.served("out-http")
        self.publish(out, PACKAGES["rpm"], url=url)
        root, dnf = self.install_root(out, url=url)
        install = run(dnf + ["install", "tijiao"], env=self.env)
        self.assertEqual(install.returncode, 0, output(install))
        version = run(["rpm", "-qp", "--nosignature", "--queryformat", "%{VERSION}",
                       PACKAGES["rpm"]]).stdout
        self.assertEqual(self.installed_version(root), version)
        about = run([os.path.join(root, "usr/bin/git-tijiao"), "-author"])
        self.assertTrue(about.stdout.startswith("welcome to our website "), output(about))
        # dnf imported the release's key to check the package: its one key.
        keys = run(["rpm", "--root", root, "--dbpath", "/var/lib/rpm", "-q", "gpg-pubkey",
                    "--queryformat", "%{VERSION}\n"], env=self.env).stdout.split()
        self.assertEqual(keys, [self.key[-8:].lower()])
        # The published RPM is signed with it, and the release's own file
        # (its checksum beside it) is as it was.
        published = os.path.join(out, "yum", os.path.basename(PACKAGES["rpm"]))
        checked = run(["rpm", "--root", root, "--dbpath", "/var/lib/rpm", "-K", published],
                      env=self.env)
        self.assertIn("signatures OK", checked.stdout, output(checked))
        unsigned = run(["rpm", "-qp", "--queryformat", "%{RSAHEADER:pgpsig}", PACKAGES["rpm"]])
        self.assertEqual(unsigned.stdout, "(none)", output(unsigned))

        remove = run(dnf + ["remove", "tijiao"], env=self.env)
        self.assertEqual(remove.returncode, 0, output(remove))
        self.assertIsNone(self.installed_version(root))
        self.assertFalse(os.path.lexists(os.path.join(root, "usr/bin/tijiao")))
        self.assertFalse(os.path.lexists(os.path.join(root, "usr/lib/tijiao")))

    def test_refuses_what_the_key_did_not_sign(self):
        def metadata_signed_by_another_key(yum):
            repomd = os.path.join(yum, "repodata/repomd.xml")
            self.sign(self.other_key, "-a", "-b", "-o", repomd + ".asc", repomd)

        def package_not_signed(yum):
            # The release's unsigned RPM in place of the signed one, listed
            # and the list signed with the release's key as it should be.
            shutil.copy(PACKAGES["rpm"], yum)
            result = run(["createrepo_c", "--quiet", "--update", yum])
            self.assertEqual(result.returncode, 0, output(result))
            repomd = os.path.join(yum, "repodata/repomd.xml")
            self.sign(self.key, "-a", "-b", "-o", repomd + ".asc", repomd)

        cases = [
            ("metadata signed by another key", metadata_signed_by_another_key,
             "GPG signature verification error"),
            ("a package not signed", package_not_signed, "is not signed"),
        ]
        for name, change, says in cases:
            with self.subTest(name):
                out = self.copy_of_out("out-" + name.replace(" ", "-"))
                change(os.path.join(out, "yum"))
                root, dnf = self.install_root(out)
                install = run(dnf + ["install", "tijiao"], env=self.env)
                self.assertNotEqual(install.returncode, 0, output(install))
                self.assertIn(says, install.stdout + install.stderr, output(install))
                self.assertIsNone(self.installed_version(root))
                self.assertFalse(os.path.lexists(os.path.join(root, "usr/bin/tijiao")))


class Script(Published):
    """What the script refuses, each time saying why and leaving what was
    published as it was."""

    def test_refusals_leave_the_published_tree_alone(self):
        changed_deb = os.path.join(self.scratch, "changed", os.path.basename(PACKAGES["deb"]))
        os.makedirs(os.path.dirname(changed_deb), exist_ok=True)
        shutil.copy(PACKAGES["deb"], changed_deb)
        with open(changed_deb, "ab") as f:
            f.write(b"\0")  # dpkg-deb still reads it; its bytes differ
        broken = os.path.join(self.scratch, "broken", os.path.basename(PACKAGES["rpm"]))
        os.makedirs(os.path.dirname(broken), exist_ok=True)
        shutil.copy(PACKAGES["rpm"], broken)
        with open(broken + ".sha256", "w") as f:
            f.write("%s  %s\n" % ("0" * 64, os.path.basename(broken)))
        # name, the script's arguments after --out, a key, what it says
        cases = [
            ("a key not in the keyring", [PACKAGES["deb"]], "0" * 40, "no secret key"),
            ("a name that matches two keys", [PACKAGES["deb"]], "example.com",
             "more than one secret key"),
            ("a published file with other contents", [changed_deb], None,
             "already published with other contents"),
            ("a package not matching its checksum", [broken], None, "does not match"),
            ("not a package", [SCRIPT], None, "neither a .deb nor an .rpm"),
            ("no package", [], None, "no packages given"),
        ]
        for name, packages, key, says in cases:
            with self.subTest(name):
                out = self.copy_of_out("out-refused-" + name.replace(" ", "-"))
                pristine = out + "-as-it-was"
                shutil.copytree(out, pristine, symlinks=True)
                self.addCleanup(shutil.rmtree, pristine, ignore_errors=True)
                result = self.publish(out, *packages, key=key, check=False)
                self.assertEqual(result.returncode, 1, output(result))
                self.assertIn(says, result.stderr, output(result))
                self.assertTrue(same_tree(out, pristine), name)
                # Nothing of the attempt is left beside it either.
                self.assertEqual([n for n in os.listdir(self.scratch)
                                  if n.startswith(os.path.basename(out) + ".")], [])

    def test_a_url_that_would_add_lines_is_refused(self):
        for url in ("file:///srv/repo\n[other]", "https://example.com/a b", "/srv/repo"):
            with self.subTest(url=url):
                out = os.path.join(self.scratch, "never")
                result = run(["bash", SCRIPT, "--key", self.key, "--url", url, "--out", out,
                              PACKAGES["deb"]], env=self.env)
                self.assertEqual(result.returncode, 1, output(result))
                self.assertIn("not a URL", result.stderr)
                self.assertFalse(os.path.exists(out))

    def test_publishing_again_keeps_every_published_byte(self):
        out = self.copy_of_out("out-again")
        pool = os.path.join(out, "apt", "pool")
        yum_rpm = os.path.join(out, "yum", os.path.basename(PACKAGES["rpm"]))
        with open(yum_rpm, "rb") as f:
            signed_rpm = f.read()
        pristine_pool = self.copy_of_out("pool-pristine")
        self.publish(out, PACKAGES["deb"], PACKAGES["rpm"])
        self.assertTrue(same_tree(pool, os.path.join(pristine_pool, "apt", "pool")))
        with open(yum_rpm, "rb") as f:
            self.assertEqual(f.read(), signed_rpm, "the published RPM was signed again")
        for signed in ("apt/dists/stable/InRelease", "yum/repodata/repomd.xml.asc"):
            result = run(["gpgv", "--keyring", os.path.join(out, "tijiao-archive-keyring.gpg"),
                          os.path.join(out, signed)] +
                         ([os.path.join(out, "yum/repodata/repomd.xml")]
                          if signed.endswith(".asc") else []))
            self.assertEqual(result.returncode, 0, output(result))


if __name__ == "__main__":
    if len(sys.argv) < 3 or not sys.argv[1].endswith(".deb") or not sys.argv[2].endswith(".rpm"):
        sys.exit("usage: package_repositories.py DEB RPM [unittest arguments]")
    PACKAGES["deb"], PACKAGES["rpm"] = (os.path.abspath(p) for p in sys.argv[1:3])
    if os.geteuid() != 0:
        sys.exit("package_repositories.py: apt and dnf install into scratch roots as root")
    if len(sys.argv) > 3:
        unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
    # Each class in a process of its own, side by side: apt's, dnf's and the
    # script's runs are each a chain of waits on one tool.
    runs = [(name, subprocess.Popen([sys.executable, __file__, *sys.argv[1:3], name],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
            for name in ("Apt", "Dnf", "Script")]
    failed = []
    for name, process in runs:
        print(process.communicate()[0], end="")
        if process.returncode != 0:
            failed.append(name)
    print("FAILED: " + " ".join(failed) if failed else "OK: Apt, Dnf, Script")
    sys.exit(1 if failed else 0)
