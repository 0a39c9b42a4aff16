"""Prints the id of every end-to-end test (module.Class.test), one a line,
for CTest to run each one by itself."""

import glob
import os
import sys
import unittest


def ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from ids(test)
        else:
            yield test.id()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    loader = unittest.TestLoader()
    for path in sorted(glob.glob(os.path.join(here, "test_*.py"))):
        module = os.path.basename(path)[:-3]
        suite = loader.loadTestsFromName(module)
        for test_id in ids(suite):
            # A module that cannot be imported shows up as a failed import;
            # that must fail the configuration, not vanish from the tests.
            if test_id.startswith("unittest.loader."):
                sys.exit("cannot load %s: %s" % (module, test_id))
            print(test_id)


if __name__ == "__main__":
    main()
