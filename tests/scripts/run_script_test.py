#!/usr/bin/env python3
"""scripts/run builds the program alone and starts it with its arguments.

The scripts run in a scratch copy of the tree in which scripts/setup, cmake
and the program are recorders: each writes the arguments it was given to a
log, so the test sees which targets would be built without building any.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

RECORDER = """#!/bin/sh
printf '%s' "$(basename "$0")" >> "{log}"
for a in "$@"; do printf ' %s' "$a" >> "{log}"; done
printf '\\n' >> "{log}"
"""


def recorder(path, log):
    with open(path, "w") as f:
        f.write(RECORDER.format(log=log))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def main():
    source = sys.argv[1]
    with tempfile.TemporaryDirectory() as tree:
        log = os.path.join(tree, "log")
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "build"))
        os.makedirs(os.path.join(tree, "bin"))
        for script in ("run", "build"):
            shutil.copy2(os.path.join(source, "scripts", script), os.path.join(tree, "scripts", script))
        recorder(os.path.join(tree, "scripts", "setup"), log)
        recorder(os.path.join(tree, "bin", "cmake"), log)
        recorder(os.path.join(tree, "build", "voskel"), log)
        env = dict(os.environ, PATH=os.path.join(tree, "bin") + os.pathsep + os.environ["PATH"])
        subprocess.run([os.path.join(tree, "scripts", "run"), "notes.vsk", "--", "b c"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        with open(log) as f:
            calls = f.read().splitlines()

    builds = [c for c in calls if c.startswith("cmake --build")]
    expected_build = "cmake --build build --target voskel"
    failures = []
    if builds != [expected_build]:
        failures.append("builds: %r, expected only %r" % (builds, expected_build))
    if not calls or calls[0] != "setup":
        failures.append("setup does not come first: %r" % calls)
    if not calls or calls[-1] != "voskel notes.vsk -- b c":
        failures.append("the program is not started last with the arguments: %r" % calls)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
