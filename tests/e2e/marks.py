"""What CTest is told of a test besides its name (list_tests.py prints it).

A test that holds something to a bound of time or memory is marked with
what it measures; CTest gives it that RESOURCE_LOCK, so that two such tests
never run at once and crowd each other past their bounds, while the rest of
the suite still runs beside them."""


def measures(what):
    """Marks a test method (or every test of a class) as measuring |what|:
    "time" or "memory"."""
    def mark(test):
        test.ctest_resource_lock = what
        return test
    return mark


def resource_lock(test):
    """The lock of a loaded test case, or None."""
    method = getattr(test, test._testMethodName, None)
    return getattr(method, "ctest_resource_lock", None) or getattr(
        type(test), "ctest_resource_lock", None)
