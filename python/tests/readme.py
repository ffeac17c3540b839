"""The README's Python section, as the tests read it."""

import re

from conftest import SOURCE_DIR


def python_section():
    text = (SOURCE_DIR / "README.md").read_text()
    return re.search(r"^## Python\n(.*?)^## ", text, re.S | re.M).group(1)


def blocks(section):
    """(language, text) of each fenced block, in order."""
    return [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```\n", section, re.S | re.M)]
