"""Skips that CI tells apart from passes.

A test that cannot run because a tool or a locale is missing is skipped on a
developer's machine, and fails in CI (CI set), naming what is missing and the
line of scripts/setup-deps that installs it: a CI machine without the tool
must not stay green with that behaviour untested.

A skip for a documented reason (something the old-kernel launcher takes away
on purpose, or running as root) is given as documented(reason) and stays a
skip everywhere. Any other skip fails in CI as well (runner.py sees to it),
so a new skip has to say which kind it is. Every skip is listed at the end of
scripts/test with its count."""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SETUP_DEPS = os.path.join(HERE, "..", "..", "scripts", "setup-deps")
DOCUMENTED = "documented: "


def documented(reason):
    """The reason of a skip that is meant to happen where it happens."""
    return DOCUMENTED + reason


def is_documented(reason):
    return str(reason).startswith(DOCUMENTED)


def setup_line(word):
    """Where scripts/setup-deps installs |word| (a command or a package, as
    that script names it): "scripts/setup-deps line N: TEXT", or a sentence
    saying it has no such line."""
    pattern = re.compile(r"(^|[\s(:])" + re.escape(word) + r"($|[\s):@])")
    with open(SETUP_DEPS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if text and not text.startswith("#") and pattern.search(text):
                return "scripts/setup-deps line %d installs it: %s" % (number, text)
    return "scripts/setup-deps has no line for %s: add one" % word


def missing(tool, installs=None):
    """The message for a missing |tool|; |installs| is the word to look for
    in scripts/setup-deps when it is not the tool's own name."""
    return "%s is missing; %s" % (tool, setup_line(installs or tool))


def require(test, found, tool, installs=None):
    """Goes on if |found|; otherwise skips |test|, or fails it in CI."""
    if found:
        return
    message = missing(tool, installs)
    if os.environ.get("CI"):
        test.fail(message)
    test.skipTest(message)
