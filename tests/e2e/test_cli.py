"""The command line of the built program: about screen, help, errors."""

import unittest

from harness import DIALOGUE, ScratchTest

ABOUT = ("welcome to our website https://tijiao.example\n"
         "----------------------------------------\n"
         "腾讯扣扣：未提供\n"
         "电子邮箱：tijiao@example.com\n"
         "----------------------------------------\n"
         "Copyright © 2026 tijiao 开发者. 以 MIT 许可证发布.\n")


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
