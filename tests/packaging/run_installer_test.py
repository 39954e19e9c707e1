#!/usr/bin/env python3
"""The self-extracting installer, built by scripts/make-run-installer from a
small stand-in install tree: it waits for the old program, replaces the files
of the prefix, starts the new program, and refuses what it cannot do.

Usage: run_installer_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
MAKE = os.path.join(SOURCE, "scripts", "make-run-installer")

# The stand-in program notes that it ran, and from where.
PROGRAM = '#!/bin/sh\necho "$0" > "$(dirname "$0")/../started"\n'


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    with open(path) as f:
        return f.read()


def wait_for(check, timeout=20.0):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


class RunInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        stage = os.path.join(cls.tmp.name, "stage")
        write(os.path.join(stage, "bin", "voskel"), PROGRAM, 0o755)
        write(os.path.join(stage, "share", "voskel", "sample.vsk"), "new sample")
        write(os.path.join(stage, "share", "applications", "org.voskel.Voskel.desktop"), "[Desktop Entry]\n")
        out = subprocess.run([MAKE, stage, "2.1.0", cls.tmp.name], check=True, capture_output=True, text=True)
        cls.installer = out.stdout.strip()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_installer(self, *args, home):
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
        return subprocess.run([self.installer, "--quiet", "--nox11", "--", *args], env=env,
                              capture_output=True, text=True, timeout=120)

    def test_named_for_the_version_and_the_machine(self):
        self.assertEqual(os.path.basename(self.installer), f"Voskel-2.1.0-linux-{os.uname().machine}.run")

    def test_replaces_the_prefix_after_the_old_program_and_starts_the_new_one(self):
        with tempfile.TemporaryDirectory() as work:
            prefix = os.path.join(work, "prefix")
            write(os.path.join(prefix, "bin", "voskel"), "old program", 0o755)
            write(os.path.join(prefix, "share", "voskel", "sample.vsk"), "old sample")
            write(os.path.join(prefix, "share", "voskel", "kept.txt"), "not in the release")
            # The old program: still running when the installer starts.
            old = subprocess.Popen(["sleep", "1.5"])
            started = time.monotonic()
            result = self.run_installer("--prefix", prefix, "--wait-pid", str(old.pid), home=work)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertGreaterEqual(time.monotonic() - started, 1.0, "did not wait for the old program")
            old.wait()
            self.assertEqual(read(os.path.join(prefix, "bin", "voskel")), PROGRAM)
            self.assertTrue(os.access(os.path.join(prefix, "bin", "voskel"), os.X_OK))
            self.assertEqual(read(os.path.join(prefix, "share", "voskel", "sample.vsk")), "new sample")
            self.assertEqual(read(os.path.join(prefix, "share", "voskel", "kept.txt")), "not in the release")
            self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(prefix, "started"))))
            self.assertEqual(read(os.path.join(prefix, "started")).strip(), os.path.join(prefix, "bin", "voskel"))
            self.assertEqual([n for n in os.listdir(os.path.join(prefix, "bin")) if n.endswith(".voskel-new")], [])
            self.assertIn("installed", read(os.path.join(work, "state", "voskel", "install.log")))

    def test_an_ended_but_uncollected_program_counts_as_ended(self):
        with tempfile.TemporaryDirectory() as work:
            zombie = subprocess.Popen(["true"])
            self.assertTrue(wait_for(lambda: read(f"/proc/{zombie.pid}/stat").split(") ")[1][0] == "Z"))
            result = self.run_installer("--prefix", os.path.join(work, "p"), "--wait-pid", str(zombie.pid),
                                        "--no-start", home=work)
            zombie.wait()
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "p", "started")))

    def test_refuses_bad_arguments_and_installs_nothing(self):
        with tempfile.TemporaryDirectory() as work:
            for args in (["--prefix", "relative/prefix"], ["--wait-pid", "12x"], ["--frobnicate"]):
                with self.subTest(args=args):
                    result = self.run_installer(*args, home=work)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(work, ".local", "bin")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
