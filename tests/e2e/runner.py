"""Runs end-to-end tests as CTest starts them: runner.py NAME...
The same as `python3 -m unittest -v NAME...`, and besides:
  - under CI (CI set), a skip that is not a documented one (skips.py) fails;
  - every skip and expected failure is appended to $TIJIAO_SKIP_LOG, if set,
    one line each (where, what, why), for scripts/test to list at the end.
A unittest skip otherwise shows in CTest as a pass."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import skips  # noqa: E402


def _name(test):
    prefix = "old_kernel." if os.environ.get("TIJIAO_OLD_KERNEL") else ""
    return prefix + "e2e." + test.id()


def _note(kind, test, reason):
    path = os.environ.get("TIJIAO_SKIP_LOG")
    if not path:
        return
    reason = " ".join(str(reason).split())
    if len(reason) > 200:
        reason = reason[:200] + "…"
    line = "%s\t%s\t%s\n" % (_name(test), kind, reason)
    # One write of one line, appended: tests run side by side.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o644)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)


class Result(unittest.TextTestResult):
    def addSkip(self, test, reason):
        if os.environ.get("CI") and not skips.is_documented(reason):
            try:
                raise AssertionError("skipped in CI without a documented reason: %s" % reason)
            except AssertionError:
                self.addFailure(test, sys.exc_info())
            return
        super().addSkip(test, reason)
        _note("skipped", test, reason)

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        _note("expected failure", test, err[1])


def main():
    runner = unittest.TextTestRunner(resultclass=Result, verbosity=2)
    unittest.main(module=None, argv=[sys.argv[0], *sys.argv[1:]], testRunner=runner)


if __name__ == "__main__":
    main()
