#!/usr/bin/env python3
"""Runs the examples that README.md and the man page print, and compares.

    DocExamples.py SOURCE_DIR TOOL

Every "$ command" line of a README code block and of the man page's EXAMPLES
is run with `stlgeoutils` meaning TOOL, in a scratch directory that holds a
copy of the bundled examples directory as `examples/`; what follows the command, up to
the next one, is the output it must print (stdout and stderr together). Times
are the only part that may differ. `$ bash scripts/example.sh` runs the check
command of that script. `$ echo $?` shows the previous command's exit status.
Commands of other programs are listed and not run.

The README's other shell blocks are not run here (they install, build or
listen); the scripts, presets and files they name must exist.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMES = [
    (re.compile(r"\(\d+\.\d+ ms\)"), "(T ms)"),
    (re.compile(r'"seconds":[0-9.e+-]+'), '"seconds":S'),
    (re.compile(r":\d+\.\d{6} s$", re.M), ":S s"),
    (re.compile(r", in \d+\.\d+ s$", re.M), ", in T s"),
]


# The commands this test knows how to run: the tool, its files and exit
# status, and the quick start. Transcripts of other programs (a Python
# session, say) are listed as not run; their own tests hold them.
RUNS = re.compile(r"^(stlgeoutils |cat |echo \$\?$|bash scripts/example\.sh$)")


def without_times(text):
    for pattern, replacement in TIMES:
        text = pattern.sub(replacement, text)
    return text


def readme_blocks(path):
    """(first line number, lines) of each fenced code block."""
    blocks, current, start, language = [], None, 0, ""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("```"):
                if current is None:
                    current, start, language = [], number + 1, line[3:].strip()
                else:
                    blocks.append((start, language, current))
                    current = None
            elif current is not None:
                current.append(line)
    return blocks


def transcript(lines):
    """[(command, expected output)] of a block of "$ " lines and their output."""
    steps = []
    for line in lines:
        if line.startswith("$ "):
            steps.append([line[2:], []])
        elif steps:
            steps[-1][1].append(line)
    result = []
    for command, output in steps:
        while output and not output[-1].strip():
            output.pop()
        result.append((command, "".join(line + "\n" for line in output)))
    return result


def man_examples(path):
    """The man page's EXAMPLES as a transcript, its wrapped lines joined."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text.split(".SH EXAMPLES", 1)[1]
    body = section.split(".nf", 1)[1].split(".fi", 1)[0]
    lines = []
    for line in body.strip("\n").split("\n"):
        line = line.replace("\\-", "-")
        if line.startswith("    ") and lines and lines[-1].strip():
            lines[-1] += " " + line.strip()
        else:
            lines.append(line)
    return transcript(lines)


def example_script_command(source_dir):
    """The check command of scripts/example.sh, its continuation lines joined."""
    with open(os.path.join(source_dir, "scripts", "example.sh"), encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    for line in text.split("\n"):
        if line.startswith("build/release/tools/stlgeoutils check"):
            command = line.split("||")[0].strip()
            return "stlgeoutils" + command[len("build/release/tools/stlgeoutils"):]
    raise SystemExit("scripts/example.sh: no `build/release/tools/stlgeoutils check` line")


class Runner:
    def __init__(self, source_dir, tool):
        self.source_dir = source_dir
        self.scratch = tempfile.mkdtemp(prefix="qstlgeo-doc-")
        # A copy: the tool refuses paths through symbolic links.
        shutil.copytree(os.path.join(source_dir, "examples"), os.path.join(self.scratch, "examples"))
        bin_dir = os.path.join(self.scratch, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(tool), os.path.join(bin_dir, "stlgeoutils"))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        self.status = 0
        self.failures = 0

    def run(self, command):
        if command.strip() == "echo $?":
            return "%d\n" % self.status
        if command.strip() == "bash scripts/example.sh":
            command = example_script_command(self.source_dir)
        done = subprocess.run(["bash", "-c", command], cwd=self.scratch, env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        self.status = done.returncode
        return done.stdout.decode("utf-8", "replace")

    def check(self, where, steps, compare):
        for command, expected in steps:
            if not RUNS.match(command):
                print(f"{where}: not run here (not the tool's): $ {command}")
                continue
            actual = self.run(command)
            # A file without a final line feed (the report) prints as if it had one.
            same = compare(without_times(actual).rstrip("\n")) == \
                compare(without_times(expected).rstrip("\n"))
            if expected and not same:
                self.failures += 1
                print(f"{where}: $ {command}\n--- printed there\n{expected}--- printed now\n{actual}",
                      file=sys.stderr)
            else:
                print(f"{where}: ok: $ {command}")


def check_named_things(source_dir, where, lines):
    """Scripts, files and presets that a shell block names must exist."""
    with open(os.path.join(source_dir, "CMakePresets.json"), encoding="utf-8") as f:
        presets = {p["name"] for p in json.load(f)["configurePresets"]}
    missing = []
    for line in lines:
        # Whole paths from the source directory: web/tests/X is one path, not tests/X.
        for path in re.findall(r"(?<![\w./-])((?:scripts|docs|examples|tests|web|blender)/[\w./-]+)", line):
            if not os.path.exists(os.path.join(source_dir, path)):
                missing.append(path)
        for preset in re.findall(r"--preset[ =](\w+)", line):
            if preset not in presets:
                missing.append("preset " + preset)
    for name in missing:
        print(f"{where}: names {name}, which does not exist", file=sys.stderr)
    return len(missing)


def main():
    source_dir, tool = sys.argv[1], sys.argv[2]
    runner = Runner(source_dir, tool)
    readme = os.path.join(source_dir, "README.md")
    commands = 0
    for start, language, lines in readme_blocks(readme):
        where = f"README.md:{start}"
        steps = transcript(lines)
        if steps:
            commands += len(steps)
            runner.check(where, steps, lambda text: text)
        elif language == "sh":
            runner.failures += check_named_things(source_dir, where, lines)
    # The man page wraps long lines: compare without white space.
    man_steps = man_examples(os.path.join(source_dir, "tools", "stlgeoutils.1"))
    commands += len(man_steps)
    runner.check("stlgeoutils.1 EXAMPLES", man_steps, lambda text: re.sub(r"\s+", "", text))
    if commands == 0:
        print("no examples found: has the README's layout changed?", file=sys.stderr)
        return 1
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
