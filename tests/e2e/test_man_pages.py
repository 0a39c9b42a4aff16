"""The manual pages: the English page and its Chinese translation render
without a warning, and they describe the same options, exit statuses and
environment variables, the options being the ones the program accepts."""

import os
import re
import shutil
import subprocess
import unittest

from harness import BIN
from skips import require

BUILD_DIR = os.environ.get("TIJIAO_BUILD_DIR", os.path.dirname(BIN))
ENGLISH = os.path.join(BUILD_DIR, "man", "man1", "tijiao.1")
CHINESE = os.path.join(BUILD_DIR, "man", "zh_CN", "man1", "tijiao.1")

# Each page's section headings, in order, and the names of the sections that
# the two must agree on.
PAGES = {
    ENGLISH: {
        "headings": ["NAME", "SYNOPSIS", "DESCRIPTION", "DIALOGUE", "LINE EDITING",
                     "SUGGESTIONS AND COMPLETION", "NOTHING TYPED IS LOST", "MESSAGE FORMAT",
                     "GIT HOOKS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "SIGNALS", "EXAMPLES", "SEE ALSO"],
        "options": "OPTIONS", "statuses": "EXIT STATUS", "environment": "ENVIRONMENT",
    },
    CHINESE: {
        "headings": ["名称", "概要", "描述", "对话", "行编辑", "建议与补全", "不白打一个字",
                     "提交信息格式", "git 钩子", "选项", "退出状态", "环境", "文件", "信号", "示例", "参见"],
        "options": "选项", "statuses": "退出状态", "environment": "环境",
    },
}


def render(page, locale):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale,
           "MANPAGER": "cat", "MANWIDTH": "80", "HOME": os.environ.get("HOME", "/")}
    return subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True)


def section_tags(page, section):
    """The tags of the .TP paragraphs in the named section, as written."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    tags, current = [], None
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            current = line[4:].strip().strip('"')
        elif line.strip() == ".TP" and current == section and i + 1 < len(lines):
            # The macro that sets the tag's font is not part of it.
            tags.append(re.sub(r"^\.(B|I|BR|IR|RB|RI|BI|IB)\s+", "", lines[i + 1]))
    return tags


def options(tags):
    return {"-" + name for tag in tags for name in re.findall(r"\\-(\w+)", tag)}


def statuses(tags):
    # A number, or git's own status, whatever words the page uses for it.
    return {tag if tag.isdigit() else "git's status" if "git" in tag else "?" + tag
            for tag in (t.strip() for t in tags)}


def environment(tags):
    return {name for tag in tags for name in re.findall(r"\b[A-Z][A-Z_]+\b", tag)}


class ManPageTest(unittest.TestCase):
    def setUp(self):
        require(self, shutil.which("man"), "man", "man-db")

    def test_pages_render_without_warnings(self):
        cases = [(ENGLISH, "C.UTF-8"), (CHINESE, "C.UTF-8"),
                 # Where man cannot show Chinese, the English page shows the
                 # English glosses of the program's Chinese texts instead.
                 (ENGLISH, "C")]
        for page, locale in cases:
            with self.subTest(page=page, locale=locale):
                result = render(page, locale)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr.decode(), "")
                text = result.stdout.decode()
                headings = [line for line in text.split("\n")
                            if line and not line[0].isspace() and not line.startswith("TIJIAO(1)")
                            and not line.startswith("tijiao ")]
                self.assertEqual(headings, PAGES[page]["headings"])
                if locale == "C":
                    self.assertTrue(text.isascii(), "non-ASCII text in the C locale")
                    self.assertIn("(choose or enter a commit type, required)", text)
                else:
                    self.assertIn("tijiao - ", text)

    def test_translation_describes_the_same_interface(self):
        english, chinese = PAGES[ENGLISH], PAGES[CHINESE]
        for kind, extract in (("options", options), ("statuses", statuses),
                              ("environment", environment)):
            with self.subTest(kind=kind):
                in_english = extract(section_tags(ENGLISH, english[kind]))
                in_chinese = extract(section_tags(CHINESE, chinese[kind]))
                self.assertTrue(in_english)
                self.assertEqual(in_english, in_chinese)
        self.assertEqual(statuses(section_tags(ENGLISH, "EXIT STATUS")),
                         {"0", "1", "2", "git's status"})
        self.assertEqual(environment(section_tags(ENGLISH, "ENVIRONMENT")),
                         {"TMPDIR", "PATH", "TERM", "LC_ALL", "LC_CTYPE", "LANG",
                          "TIJIAO_TRACE"})

    def test_pages_list_every_option_the_program_accepts(self):
        usage = subprocess.run([BIN, "-h"], capture_output=True).stderr.decode()
        accepted = set(re.findall(r"^  (-\w+)", usage, re.MULTILINE)) | {"-h"}
        self.assertIn("-amend", accepted)
        for page, info in PAGES.items():
            with self.subTest(page=page):
                self.assertEqual(options(section_tags(page, info["options"])),
                                 accepted | {"-help"})


if __name__ == "__main__":
    unittest.main()
