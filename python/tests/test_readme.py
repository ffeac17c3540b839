"""The README's Python examples run as written and print what it shows."""

import contextlib
import io
import os
import subprocess
import sys

from conftest import SOURCE_DIR
from readme import blocks, python_section


def examples():
    """(code, what it prints) of each python block; the block after it shows the output."""
    found = blocks(python_section())
    return [
        (code, [line for line in found[k + 1][1].splitlines() if not line.startswith("$ ")])
        for k, (lang, code) in enumerate(found)
        if lang == "python"
    ]


def test_examples_print_what_the_readme_shows(monkeypatch):
    monkeypatch.chdir(SOURCE_DIR)
    found = examples()
    assert len(found) == 3
    assert len(found[0][0].splitlines()) == 3
    namespace = {}
    for code, shown in found:
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            exec(compile(code, "README.md", "exec"), namespace)
        assert printed.getvalue().splitlines() == shown


def test_first_example_runs_alone(tmp_path):
    # As the README runs it: a file of its own, the module from the build tree.
    code, shown = examples()[0]
    script = tmp_path / "example.py"
    script.write_text(code)
    result = subprocess.run(
        [sys.executable, str(script)], cwd=SOURCE_DIR, capture_output=True, text=True, env=os.environ
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == shown
