"""Prints the id of every end-to-end test (module.Class.test), one a line,
for CTest to run each one by itself; "id|LOCK" for a test that measures
(marks.py), LOCK being the CTest resource it holds."""

import glob
import os
import sys
import unittest


def cases(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    import marks
    loader = unittest.TestLoader()
    for path in sorted(glob.glob(os.path.join(here, "test_*.py"))):
        module = os.path.basename(path)[:-3]
        suite = loader.loadTestsFromName(module)
        for test in cases(suite):
            # A module that cannot be imported shows up as a failed import;
            # that must fail the configuration, not vanish from the tests.
            if test.id().startswith("unittest.loader."):
                sys.exit("cannot load %s: %s" % (module, test.id()))
            lock = marks.resource_lock(test)
            print(test.id() + ("|" + lock if lock else ""))


if __name__ == "__main__":
    main()
