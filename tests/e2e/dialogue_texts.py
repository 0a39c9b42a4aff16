"""The dialogue's own words (prompts, the end-of-input message), read from
the file the program itself is built with, so that no test or benchmark
keeps a copy of its own."""

import os
import re

DEFINITIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                           "src", "questionnaire", "prompts.def")


def read(path=DEFINITIONS):
    with open(path, encoding="utf-8") as f:
        found = re.findall(r'^DIALOGUE_TEXT\((\w+), "(.*)"\)$', f.read(), re.M)
    if not found:
        raise RuntimeError("no texts in " + path)
    return {name: text.replace("\\n", "\n").replace('\\"', '"') for name, text in found}


TEXTS = read()
