"""The version a build is named by (cmake/Version.cmake), read from
CHANGELOG.md in scratch sources: a release, the builds between releases with
and without git and its tag, and the packages' changelogs of such a build
(cmake/Changelog.cmake)."""

import os
import shutil
import subprocess
import unittest

from harness import ScratchTest

CMAKE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake")
VERSION_SCRIPT = os.path.join(CMAKE_DIR, "Version.cmake")
CHANGELOG_SCRIPT = os.path.join(CMAKE_DIR, "Changelog.cmake")

RELEASED = """\
## [1.4.2] - 2026-12-17

- The released change.

## [1.4.1] - 2026-12-01

- An older change.
"""
HEAD = "# Changelog\n\n## [Unreleased]\n\n"


class VersionTest(ScratchTest):
    def source(self, changelog, git=False, tag=False, commits_after=0):
        """A scratch source holding |changelog| as CHANGELOG.md; with |git|,
        a repository whose first commit is tagged v1.4.2 if |tag|, followed
        by |commits_after| more."""
        source = os.path.join(self.tmp, "source")
        shutil.rmtree(source, ignore_errors=True)
        os.makedirs(source)
        with open(os.path.join(source, "CHANGELOG.md"), "w", encoding="utf-8") as f:
            f.write(changelog)
        if git:
            def run(*args):
                subprocess.run(["git", "-C", source] + list(args), check=True,
                               capture_output=True, env=self.git_env())
            run("init", "-q")
            run("add", "CHANGELOG.md")
            run("commit", "-q", "-m", "chore: release 1.4.2")
            if tag:
                run("tag", "v1.4.2")
            for n in range(commits_after):
                run("commit", "-q", "--allow-empty", "-m", "fix: change %d" % n)
        return source

    def git_env(self):
        env = dict(os.environ, HOME=self.tmp, GIT_CONFIG_NOSYSTEM="1",
                   GIT_AUTHOR_NAME="A", GIT_AUTHOR_EMAIL="a@example.com",
                   GIT_COMMITTER_NAME="A", GIT_COMMITTER_EMAIL="a@example.com",
                   GIT_COMMITTER_DATE="2026-12-20T10:00:00Z",
                   GIT_AUTHOR_DATE="2026-12-20T10:00:00Z")
        return env

    def version(self, source, what="version"):
        result = subprocess.run(
            ["cmake", "-DSOURCE_DIR=" + source, "-DPRINT=" + what, "-P", VERSION_SCRIPT],
            capture_output=True, text=True, env=self.git_env())
        return result.returncode, result.stdout.strip(), result.stderr

    def head(self, source):
        return subprocess.run(["git", "-C", source, "rev-parse", "--short=7", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()

    def test_names_each_build(self):
        unreleased = HEAD + "- A change after the release.\n\n" + RELEASED
        cases = [
            # A release: the unreleased section is empty, git or not.
            ("release, no git", HEAD + RELEASED, {}, "1.4.2", "1.4.2", "2026-12-17"),
            ("release, tagged, commits after", HEAD + RELEASED,
             dict(git=True, tag=True, commits_after=2), "1.4.2", "1.4.2", "2026-12-17"),
            # Between releases, dated by the commit built.
            ("between, tagged", unreleased, dict(git=True, tag=True, commits_after=3),
             "1.4.2+3.g{head}", "1.4.3-dev.3.g{head}", "2026-12-20"),
            ("between, no tag", unreleased, dict(git=True), "1.4.2+g{head}", "1.4.3-dev.g{head}",
             "2026-12-20"),
            ("between, no git", unreleased, {}, "1.4.2+unreleased", "1.4.3-dev", None),
        ]
        for label, changelog, git, expected, expected_npm, date in cases:
            with self.subTest(label):
                source = self.source(changelog, **git)
                head = self.head(source) if git else ""
                self.assertEqual(self.version(source)[:2], (0, expected.format(head=head)))
                self.assertEqual(self.version(source, "npm")[:2],
                                 (0, expected_npm.format(head=head)))
                self.assertEqual(self.version(source, "release")[:2], (0, "1.4.2"))
                if date:
                    self.assertEqual(self.version(source, "date")[:2], (0, date))

    def test_refuses_a_changelog_it_cannot_read(self):
        cases = [
            ("no release", HEAD + "- Only unreleased.\n", "no released section"),
            ("a heading of another form", HEAD + "## 1.4.2 (2026-12-17)\n\n- x\n",
             'cannot read the heading "## 1.4.2 (2026-12-17)"'),
            ("a version that is not X.Y.Z", HEAD + "## [1.4] - 2026-12-17\n\n- x\n",
             "cannot read the heading"),
        ]
        for label, changelog, message in cases:
            with self.subTest(label):
                source = self.source(changelog)
                status, out, err = self.version(source)
                self.assertNotEqual(status, 0)
                self.assertEqual(out, "")
                self.assertIn(message, " ".join(err.split()))

    def changelog(self, source, fmt, *extra):
        output = os.path.join(self.tmp, "changelog")
        result = subprocess.run(
            ["cmake", "-DFORMAT=" + fmt, "-DINPUT=" + os.path.join(source, "CHANGELOG.md"),
             "-DOUTPUT=" + output, "-DPACKAGE=tijiao", "-DVERSION=1.4.2", "-DRELEASE=1",
             "-DMAINTAINER=tijiao developers <t@example.com>"] + list(extra)
            + ["-P", CHANGELOG_SCRIPT], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as f:
            return f.read()

    def test_a_build_between_releases_lists_what_it_carries(self):
        source = self.source(HEAD + "- A change after the release.\n\n" + RELEASED)
        between = ["-DBUILD_VERSION=1.4.2+3.gabc1234", "-DBUILD_DATE=2026-12-20"]
        debian = self.changelog(source, "debian", *between)
        self.assertTrue(debian.startswith(
            "tijiao (1.4.2+3.gabc1234) UNRELEASED; urgency=medium\n\n"
            "  * A change after the release.\n\n"
            " -- tijiao developers <t@example.com>  Sun, 20 Dec 2026 00:00:00 +0000\n\n"
            "tijiao (1.4.2) unstable; urgency=medium\n\n  * The released change.\n"), debian)
        rpm = self.changelog(source, "rpm", *between)
        self.assertTrue(rpm.startswith(
            "* Sun Dec 20 2026 tijiao developers <t@example.com> - 1.4.2+3.gabc1234-1\n"
            "- A change after the release.\n\n"
            "* Thu Dec 17 2026 tijiao developers <t@example.com> - 1.4.2-1\n"), rpm)
        # The release itself: the unreleased section stays out, as before.
        release = self.changelog(source, "debian", "-DBUILD_VERSION=1.4.2",
                                 "-DBUILD_DATE=2026-12-17")
        self.assertTrue(release.startswith("tijiao (1.4.2) unstable;"), release)
        self.assertNotIn("after the release", release)


if __name__ == "__main__":
    unittest.main()
