#!/usr/bin/env python3
"""Random kill -9 while typing into a big notebook, then a restart: every
restart must bring back a text that is a prefix of what was typed and lacks
at most the last second of it.

Not part of the CI run (200 rounds take about half an hour). Usage:

    bench/crash_kill.py --binary build/voskel [--rounds 200] [--mb 20] [--seed 1]

Runs its own Xvfb (and openbox when installed) with a private HOME; needs
xdotool. Each round: start with the notebook (its cursor at the start), type
random words key by key, kill -9 at a random moment, start again without
arguments, save the restored notebook with Ctrl+S and compare its first tab
with what was typed. Prints one line a round and a summary; exit status 1 if
any round lost more than the last second or restored something else.
"""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

APP = "Voskel"
LOSS_ALLOWED = 1.0  # seconds of typing a crash may lose
LATENCY = 0.25  # a key sent is not yet a key the program has seen


def run(env, *args, check=False):
    return subprocess.run(args, env=env, capture_output=True, text=True, timeout=20, check=check).stdout


def wait_for(probe, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def window_titled(env, pid, title):
    for wid in run(env, "xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "").split():
        if run(env, "xdotool", "getwindowname", wid).strip() == title:
            return wid
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--mb", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--display", default=":93")
    options = parser.parse_args()
    rnd = random.Random(options.seed)

    root = tempfile.mkdtemp(prefix="voskel-crash-")
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.makedirs(os.path.join(home, ".config", APP))
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(home, ".config", APP, "settings.json"), "w") as f:
        json.dump({"welcomed": True, "check_for_updates": False}, f)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "DBUS_"))}
    env.update(DISPLAY=options.display, HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               QT_XCB_GL_INTEGRATION="none", DBUS_SESSION_BUS_ADDRESS="disabled:", LANG="C.UTF-8")
    env.pop("APPDATA", None)
    xvfb = subprocess.Popen(["Xvfb", options.display, "-screen", "0", "1280x1024x24"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wm = None
    if shutil.which("openbox"):
        time.sleep(0.5)
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)

    line = "the quick brown fox jumps over the lazy dog " * 2 + "\n"
    body = line * (options.mb * 1000000 // len(line))
    original = json.dumps({"format": APP, "version": 2, "active": 0, "categories": [],
                           "tabs": [{"name": "Big", "content": body, "cursor": "1.0"}]})
    target = os.path.join(home, "crash.vsk")
    words = ["alpha", "beta", "gamma", "delta", "kappa", "sigma", "omega"]
    failures, losses = 0, []
    program = None
    try:
        for n in range(1, options.rounds + 1):
            with open(target, "w") as f:
                f.write(original)
            program = subprocess.Popen([options.binary, target], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wid = wait_for(lambda: window_titled(env, program.pid, f"crash.vsk - {APP}"), 60, "the window")
            run(env, "xdotool", "windowactivate", "--sync", wid)
            run(env, "xdotool", "windowfocus", "--sync", wid)
            typed, sent = "", []
            kill_after = rnd.uniform(0.5, 4.0)
            started = time.monotonic()
            while time.monotonic() - started < kill_after:
                word = rnd.choice(words) + " "
                for c in word:
                    run(env, "xdotool", "type", "--", c)
                    typed += c
                    sent.append(time.monotonic())
            killed = time.monotonic()
            program.send_signal(signal.SIGKILL)
            program.wait()

            program = subprocess.Popen([options.binary], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wid = wait_for(lambda: window_titled(env, program.pid, f"*crash.vsk - {APP}"), 60,
                           "the restored window")
            run(env, "xdotool", "windowactivate", "--sync", wid)
            run(env, "xdotool", "windowfocus", "--sync", wid)
            run(env, "xdotool", "key", "ctrl+s")
            wait_for(lambda: window_titled(env, program.pid, f"crash.vsk - {APP}"), 60, "the save")
            with open(target, encoding="utf-8") as f:
                content = json.load(f)["tabs"][0]["content"]
            program.send_signal(signal.SIGKILL)
            program.wait()
            program = None

            kept = len(content) - len(body)
            must_have = sum(1 for t in sent if t < killed - LOSS_ALLOWED - LATENCY)
            whole = 0 <= kept <= len(typed) and content == typed[:kept] + body
            # Measured from the first key lost.
            lost_s = killed - sent[kept] if 0 <= kept < len(sent) else 0.0
            ok = whole and kept >= must_have
            failures += 0 if ok else 1
            losses.append(lost_s)
            print(f"round {n}: typed {len(typed)}, restored {kept}, needed {must_have}, "
                  f"lost the last {losses[-1]:.2f} s {'ok' if ok else 'FAIL'}", flush=True)
    finally:
        if program and program.poll() is None:
            program.kill()
        if wm:
            wm.terminate()
        xvfb.terminate()
        shutil.rmtree(root, ignore_errors=True)
    print(f"{options.rounds - failures} of {options.rounds} rounds restored a prefix lacking at most "
          f"{LOSS_ALLOWED} s; most lost: {max(losses):.2f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
