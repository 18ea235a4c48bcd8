#!/usr/bin/env python3
"""Runs every `console` example of the README as written, in order, in a scratch folder holding a
copy of examples/, with the tunewright-cli under test first on PATH, and compares what each
command prints (standard output and error together, as a terminal shows them) with the lines
shown after it. Usage: run_examples.py README EXAMPLES_DIR TUNEWRIGHT_CLI"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def console_examples(readme):
    """(command, expected output) pairs of every ```console block, in order."""
    examples = []
    for block in re.findall(r"^```console\n(.*?)^```$", readme, re.S | re.M):
        for line in block.splitlines():
            if line.startswith("$ "):
                examples.append([line[2:], ""])
            elif examples:
                examples[-1][1] += line + "\n"
            else:
                raise SystemExit("a console block starts without a command: " + line)
    return examples


def main():
    readme_path, examples_dir, cli = sys.argv[1:4]
    with open(readme_path, encoding="utf-8") as readme:
        examples = console_examples(readme.read())
    if not examples:
        raise SystemExit("no console examples in " + readme_path)
    bin_dir = tempfile.mkdtemp(prefix="tunewright-readme-bin-")
    work = tempfile.mkdtemp(prefix="tunewright-readme-")
    try:
        os.symlink(os.path.abspath(cli), os.path.join(bin_dir, "tunewright-cli"))
        for name in os.listdir(examples_dir):
            shutil.copy(os.path.join(examples_dir, name), work)
        environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        passed = failed = 0
        for command, expected in examples:
            run = subprocess.run(["bash", "-c", command], cwd=work, env=environment,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            shown = run.stdout.decode("utf-8", "replace")
            # The README shows whole lines: a file without a line end at its end still ends one.
            if shown and not shown.endswith("\n"):
                shown += "\n"
            if shown == expected:
                passed += 1
            else:
                failed += 1
                print("$ %s\n--- the README shows:\n%s--- it printed:\n%s" %
                      (command, expected, shown))
        print("%d passed, %d failed" % (passed, failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work)
        shutil.rmtree(bin_dir)


sys.exit(main())
