"""scripts/package on a machine with only what building needs: what each
target asks for (its own dependency check), and a missing tool named with
the line that installs it, before anything is built and with no installer
called. scripts/check-package runs it for real, every installer a stand-in."""

import os
import subprocess
import unittest

from harness import ScratchTest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "package")
BUILD = ["g++ g++", "cmake cmake", "ninja ninja-build", "git git", "- libutf8proc-dev"]
DEB = ["dpkg-buildflags dpkg-dev", "dpkg-shlibdeps dpkg-dev", "dpkg-deb dpkg", "file file",
       "gzip gzip"]
SUMS = ["sha256sum coreutils"]
AARCH64 = ["aarch64-linux-gnu-g++ g++-aarch64-linux-gnu", "- libutf8proc-dev:arm64"]
NPM = ["npm npm", "tar tar"]
# What only the tests use (scripts/setup-deps installs it for them).
TEST_WORLD = ("lintian", "rpmlint", "qemu", "emacs", "clang", "tmux", "kitty", "alacritty",
              "xvfb", "zsh", "man-db", "python3", "libgtest", "pre-commit", "nodejs")


class PackageScript(ScratchTest):
    def package(self, *args, path=None):
        env = dict(self.env)
        if path:
            env["PATH"] = path
        return subprocess.run(["bash", SCRIPT, *args], env=env, capture_output=True, text=True,
                              timeout=60, cwd=self.root)

    def test_each_target_needs_the_build_and_its_own_tools(self):
        cases = [
            (["tarball"], BUILD + SUMS),
            (["deb"], BUILD + DEB),
            (["rpm"], BUILD + ["rpmbuild rpm"] + SUMS),
            (["tarball-aarch64"], BUILD + SUMS + AARCH64),
            # The npm packages carry both tarballs' programs.
            (["npm"], BUILD + SUMS + AARCH64 + NPM),
            (["all"], BUILD + DEB + ["rpmbuild rpm"] + SUMS + AARCH64 + NPM),
        ]
        for targets, expected in cases:
            with self.subTest(targets):
                result = self.package("--needs", *targets)
                self.assertEqual(result.returncode, 0, result.stderr)
                needs = result.stdout.splitlines()
                self.assertEqual(sorted(needs), sorted(expected))
                packages = " ".join(line.split()[1] for line in needs)
                for tool in TEST_WORLD:
                    self.assertNotIn(tool, packages)

    def test_a_missing_tool_is_named_and_nothing_is_installed_or_built(self):
        # Every command of this machine but rpmbuild, and installers that
        # note being called.
        farm = self.mkdir("path")
        for directory in ("/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"):
            if not os.path.isdir(directory):
                continue
            for name in os.listdir(directory):
                link = os.path.join(farm, name)
                if name != "rpmbuild" and not os.path.lexists(link):
                    os.symlink(os.path.join(directory, name), link)
        calls = os.path.join(self.root, "installer-calls")
        for name in ("apt-get", "apt", "sudo"):
            stand_in = os.path.join(farm, name)
            if os.path.lexists(stand_in):
                os.remove(stand_in)
            with open(stand_in, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >> %s\nexit 1\n' % (name, calls))
            os.chmod(stand_in, 0o755)
        out = os.path.join(self.root, "dist")
        build = os.path.join(self.root, "build-package")
        result = self.package("--out", out, "--build", build, "rpm", "tarball", path=farm)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stderr,
                         "scripts/package: missing for rpm tarball: rpm\n"
                         "  install them with: sudo apt-get install rpm\n")
        self.assertFalse(os.path.exists(calls))
        for made in (out, build + "-static"):
            self.assertFalse(os.path.exists(made), made)

    def test_refuses_what_it_does_not_know(self):
        for args, message in ((["debs"], "unknown target or option: debs"),
                              ([], "no target"),
                              (["--needs"], "no target")):
            with self.subTest(args):
                result = self.package(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
