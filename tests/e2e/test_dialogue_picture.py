"""doc/dialogue.svg, the recorded dialogue that the README and doc/usage.md
show, read back as the screens it draws and held to today's menu and
prompts: a changed text makes it stale, and this fails until
scripts/dialogue-svg has recorded it again. Reads the committed file only;
nothing is recorded here."""

import os
import re
import unittest
import xml.etree.ElementTree as ET

from dialogue_texts import TEXTS
from tmux_screen import char_width

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PICTURE = os.path.join(ROOT, "doc", "dialogue.svg")
SVG, XLINK = "{http://www.w3.org/2000/svg}", "{http://www.w3.org/1999/xlink}"
# termtosvg's cell: 8 pixels wide, 17 high.
CELL_WIDTH = 8
PROMPTS = [TEXTS[name] for name in ("kTypePrompt", "kScopePrompt", "kSubjectPrompt",
                                    "kBodyPrompt", "kBreakingChangePrompt", "kClosesPrompt")]
HINTS = (TEXTS["kLineBreakHint"], TEXTS["kShiftEnterHint"])
# The answers that the recorded dialogue gives, in the order asked.
ANSWERS = ("2", "parser", "handle empty input", "", "", "#7")
HEADER = "fix(parser): handle empty input"


def menu():
    """The menu's rows as a terminal shows them (a tab to column 16), made
    from the list of commit types that the program is built with."""
    with open(os.path.join(ROOT, "src", "base", "commit_types.h"), encoding="utf-8") as f:
        types = re.findall(r'^\s*\{"(\w+)", "([^"]+)"\},$', f.read(), re.M)
    assert len(types) == 8, types
    return ["[%d] %s:\t%s" % (i + 1, name, text) for i, (name, text) in enumerate(types)]


def screens(path):
    """The screens of a termtosvg animation, in order, each as its rows of
    text (blank rows and trailing blanks dropped)."""
    root = ET.parse(path).getroot()
    screen = next(e for e in root.iter(SVG + "svg") if e.get("id") == "screen")
    lines = {}
    for group in screen.find(SVG + "defs"):
        row, col = "", 0
        for text in group.iter(SVG + "text"):
            start = round(float(text.get("x")) / CELL_WIDTH)
            row += " " * (start - col)
            col = start
            for ch in text.text or "":
                row += ch
                col += char_width(ch)
        lines["#" + group.get("id")] = row.rstrip()
    view = next(e for e in screen.iter(SVG + "g") if e.get("id") == "screen_view")
    frames = []
    for frame in view:
        uses = sorted(frame.iter(SVG + "use"), key=lambda use: float(use.get("y")))
        frames.append([lines[use.get(XLINK + "href")] for use in uses
                       if lines[use.get(XLINK + "href")]])
    return frames


class DialoguePictureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.frames = screens(PICTURE)

    def test_the_last_screen_is_todays_whole_dialogue(self):
        last = self.frames[-1]
        expected = (["$ git tijiao"] + [row.expandtabs(8) for row in menu()]
                    + [(prompt + answer).rstrip() for prompt, answer in zip(PROMPTS, ANSWERS)])
        self.assertEqual(last[:len(expected)], expected,
                         "doc/dialogue.svg is stale: run python3 scripts/dialogue-svg")
        # Then git's word that it committed, and the shell again.
        self.assertRegex(last[len(expected)], r"^\[main [0-9a-f]{7}\] %s$" % re.escape(HEADER))
        self.assertEqual(last[-1], "$")

    def test_every_question_on_every_screen_is_asked_in_todays_words(self):
        # What follows a prompt is an answer being typed, or the hint of
        # the question that takes line breaks.
        menu_rows = {row.expandtabs(8) for row in menu()}
        for number, frame in enumerate(self.frames):
            for row in frame:
                if row.startswith("[") and not row.startswith("[main "):
                    self.assertIn(row, menu_rows, "screen %d" % number)
                elif "(必填)" in row or "(选填)" in row:
                    prompt = [p for p in PROMPTS if row.startswith(p.rstrip())]
                    self.assertEqual(len(prompt), 1, "screen %d: %r" % (number, row))
                    rest = row[len(prompt[0]):]
                    if "(按 " in rest:
                        self.assertIn(rest, HINTS, "screen %d: %r" % (number, row))

    def test_it_shows_up_tab_and_the_commit(self):
        # What the README says the picture shows: Up bringing back the
        # scope of the last commit, Tab completing "pa" to "parser", the
        # commit made.
        scope = TEXTS["kScopePrompt"]
        last_rows = [frame[-1] for frame in self.frames]
        self.assertIn(scope + "lexer", last_rows)
        tab = last_rows.index(scope + "pa")
        self.assertEqual(last_rows[tab + 1], scope + "parser")
        self.assertTrue(any(HEADER in row for row in self.frames[-1]))
        # One screen per key or word, not per redraw: the file stays small.
        self.assertLess(len(self.frames), 40)
        self.assertLess(os.path.getsize(PICTURE), 64 * 1024)

    def test_the_readme_and_the_usage_guide_show_it(self):
        for path, link in (("README.md", "doc/dialogue.svg"), ("doc/usage.md", "dialogue.svg")):
            with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                chinese, english = f.read().split("\n## English\n")
            for language, text in (("中文", chinese), ("English", english)):
                self.assertTrue("](%s)" % link in text, "%s, %s: no ](%s)" % (path, language, link))


if __name__ == "__main__":
    unittest.main()
