"""The command line of the built program: about screen, help, errors."""

import os
import re
import subprocess
import unittest

from harness import DIALOGUE, ScratchTest

CHANGELOG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CHANGELOG.md")


def changelog_versions(path=CHANGELOG):
    """The newest released version in CHANGELOG.md, and whether the
    unreleased section above it lists anything."""
    unreleased = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            released = re.match(r"## \[(\d+\.\d+\.\d+)\] - \d{4}-\d\d-\d\d$", line)
            if released:
                return released.group(1), unreleased
            unreleased = unreleased or line.startswith("- ")
    raise AssertionError("no released section in " + path)


def built_version():
    """What this source is built as: the release, or between releases the
    release with git's distance and commit after a "+"."""
    release, unreleased = changelog_versions()
    if not unreleased:
        return release
    source = os.path.dirname(CHANGELOG)
    head = subprocess.run(["git", "-C", source, "rev-parse", "--short=7", "HEAD"],
                          capture_output=True, text=True)
    if head.returncode != 0:
        return release + "+unreleased"
    distance = subprocess.run(["git", "-C", source, "rev-list", "--count",
                               "refs/tags/v%s..HEAD" % release], capture_output=True, text=True)
    if distance.returncode != 0:
        return "%s+g%s" % (release, head.stdout.strip())
    return "%s+%s.g%s" % (release, distance.stdout.strip(), head.stdout.strip())


ABOUT = ("welcome to our website https://tijiao.example\n"
         "----------------------------------------\n"
         "腾讯扣扣：未提供\n"
         "电子邮箱：tijiao@example.com\n"
         "----------------------------------------\n"
         "tijiao %s · Copyright © 2026 tijiao 开发者. 以 MIT 许可证发布.\n" % built_version())


def usage(argv0):
    return ("Usage of %s:\n"
            "  -S\t对commit进行签名\n"
            "  -amend\n"
            "    \t覆盖上次提交信息\n"
            "  -author\n"
            "    \t关于本软件开发者\n" % argv0)


class CommandLineTest(ScratchTest):
    def test_about_screen_asks_nothing_and_runs_no_git(self):
        log = self.fake_git()
        for args in (["-author"], ["-author", "-amend"], ["--author=true", "-S"],
                     ["-amend", "-author", "extra"]):
            with self.subTest(args=args):
                result = self.run_tijiao(*args)
                self.assertEqual(result.stdout.decode(), ABOUT)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)
                self.assertIsNone(self.logged(log, "argv"))

    def test_help_prints_the_usage_listing(self):
        for args in (["-h"], ["--help"], ["-help=no"], ["-amend", "--h"]):
            with self.subTest(args=args):
                result = self.run_tijiao(*args, argv0="./odd/名字")
                self.assertEqual(result.stderr.decode(), usage("./odd/名字"))
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.returncode, 0)

    def test_errors_print_message_and_usage(self):
        log = self.fake_git()
        cases = [
            (["-x"], "flag provided but not defined: -x"),
            (["-s"], "flag provided but not defined: -s"),
            (["-amend=yes"], 'invalid boolean value "yes" for -amend: parse error'),
            (["-amend=\u200b"], 'invalid boolean value "\\u200b" for -amend: parse error'),
            (["---amend"], "bad flag syntax: ---amend"),
            (["-=x"], "bad flag syntax: -=x"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_tijiao(*args, argv0="tijiao")
                self.assertEqual(result.stderr.decode(), message + "\n" + usage("tijiao"))
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.returncode, 2)
                self.assertIsNone(self.logged(log, "argv"))

    def test_arguments_after_the_options_are_ignored(self):
        self.fake_git(output="ok")
        result = self.run_tijiao("x", "-nonsense", "---")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout.decode(), DIALOGUE + "ok\n")


if __name__ == "__main__":
    unittest.main()
