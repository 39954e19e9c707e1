#!/usr/bin/env python3
"""End-to-end checks of the real voskel binary.

Starts a private Xvfb (and openbox when it is installed), then runs each
scenario against a fresh process with its own HOME and APPDATA. The program is
watched from the outside only: its window title through xdotool, the files it
writes on disk, and its exit. Every wait polls with a deadline, so a hung or
misbehaving program fails a scenario instead of the whole run.

Standard library only, plus the X tools xdotool, Xvfb and ImageMagick's import.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

APP = "Voskel"
WINDOW_TIMEOUT = 30.0  # first start of Qt on a cold machine can be slow
STEP_TIMEOUT = 10.0
EXIT_TIMEOUT = 10.0
POLL = 0.05


class Failure(Exception):
    """A scenario saw something other than what it expected."""

    def __init__(self, what, expected, seen):
        super().__init__(f"{what}\n      expected: {expected}\n      seen:     {seen}")


def wait_for(probe, timeout, what, expected, otherwise=None):
    """Polls `probe` until it gives a true value.

    On timeout the failure shows what the probe last recorded with `note`,
    else `otherwise`, else the probe's last result.
    """
    last_seen.clear()
    deadline = time.monotonic() + timeout
    while True:
        seen = probe()
        if seen:
            return seen
        if time.monotonic() > deadline:
            raise Failure(what, expected, last_seen.get("value", otherwise if otherwise is not None else seen))
        time.sleep(POLL)


# The value a probe last looked at, so that a timeout can say what it saw
# rather than just "nothing".
last_seen = {}


def note(value):
    last_seen["value"] = value
    return value


# ---------------------------------------------------------------- X server --


class XServer:
    """A private Xvfb on a display number it picks itself, plus a window manager."""

    def __init__(self, workdir, use_wm=True):
        self.workdir = workdir
        self.use_wm = use_wm
        self.xvfb = None
        self.wm = None
        self.display = None

    def start(self):
        if not shutil.which("Xvfb"):
            raise SystemExit("e2e: Xvfb is not installed (scripts/setup installs it)")
        if not shutil.which("xdotool"):
            raise SystemExit("e2e: xdotool is not installed (scripts/setup installs it)")
        # -displayfd lets the server take the first free display and tell us
        # which, so parallel runs and other developers' servers never clash.
        read_fd, write_fd = os.pipe()
        log_path = os.path.join(self.workdir, "xvfb.log")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(log_path, "wb"))
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 0.2)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
            elif self.xvfb.poll() is not None:
                break
        os.close(read_fd)
        if not number.strip():
            with open(log_path, errors="replace") as f:
                raise SystemExit("e2e: Xvfb did not report a display; its output:\n" + f.read())
        self.display = ":" + number.decode().strip()
        if self.use_wm and shutil.which("openbox"):
            self._start_openbox()
        return self.display

    def _start_openbox(self):
        wm_home = os.path.join(self.workdir, "wm-home")
        os.makedirs(wm_home, exist_ok=True)
        env = dict(os.environ, DISPLAY=self.display, HOME=wm_home,
                   XDG_CONFIG_HOME=os.path.join(wm_home, ".config"))
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.workdir, "openbox.log"), "wb"))
        # The manager announces itself with _NET_SUPPORTING_WM_CHECK on the
        # root window once it manages the screen.
        try:
            wait_for(self._wm_ready, 15, "window manager start", "openbox managing the screen",
                     "no _NET_SUPPORTING_WM_CHECK")
        except Failure as e:
            # Every scenario also works without a manager, so carry on.
            print(f"e2e: going on without a window manager: {e}")
            if self.wm.poll() is None:
                self.wm.kill()
                self.wm.wait()
            self.wm = None

    def _wm_ready(self):
        if self.wm.poll() is not None:
            raise Failure("window manager start", "openbox running",
                          f"openbox exited with {self.wm.returncode}")
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             env=dict(os.environ, DISPLAY=self.display),
                             capture_output=True, text=True).stdout
        return "window id" in out

    def stop(self):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


# ------------------------------------------------------------ X utilities --


class XClient:
    """xdotool calls and the one request xdotool lacks: a polite close."""

    def __init__(self, display, has_wm):
        self.display = display
        self.has_wm = has_wm
        self.env = dict(os.environ, DISPLAY=display)
        self._xlib = None

    def run(self, *args, check=True):
        try:
            result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                    text=True, timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            if check:
                raise Failure(f"xdotool {' '.join(args)}", "an answer", f"no answer within {STEP_TIMEOUT:.0f} s")
            return ""
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}", "success",
                          f"exit {result.returncode}: {result.stderr.strip()}")
        return result.stdout

    def visible_windows(self, pid):
        out = self.run("search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def window_name(self, wid):
        result = subprocess.run(["xdotool", "getwindowname", str(wid)], env=self.env,
                                capture_output=True, text=True, timeout=STEP_TIMEOUT)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def icon_sizes(self, wid):
        """The sizes in the window's _NET_WM_ICON, as xprop lists them."""
        out = subprocess.run(["xprop", "-id", str(wid), "_NET_WM_ICON"], env=self.env,
                             capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
        return re.findall(r"Icon \((\d+ x \d+)\)", out)

    def focused_window(self):
        out = self.run("getwindowfocus", check=False).strip()
        return int(out) if out.isdigit() else None

    def focus(self, wid):
        # With a window manager, activation is a request it has to grant;
        # without one, setting the input focus directly is all there is.
        if self.has_wm:
            self.run("windowactivate", "--sync", str(wid), check=False)
        self.run("windowfocus", "--sync", str(wid), check=False)

    def type_text(self, text):
        self.run("type", "--delay", "30", "--", text)

    def key(self, *keys):
        self.run("key", "--delay", "30", "--", *keys)

    def request_close(self, wid):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        xlib = self._x11()
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise Failure("close request", f"a connection to {self.display}", "XOpenDisplay failed")
        try:
            protocols = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", False)
            delete = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", False)
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = wid
            event.xclient.message_type = protocols
            event.xclient.format = 32
            event.xclient.data[0] = delete
            event.xclient.data[1] = 0  # CurrentTime
            if not xlib.XSendEvent(dpy, wid, False, 0, ctypes.byref(event)):
                raise Failure("close request", "XSendEvent to succeed", "it failed")
            xlib.XFlush(dpy)
        finally:
            xlib.XCloseDisplay(dpy)

    def _x11(self):
        if self._xlib is None:
            name = ctypes.util.find_library("X11")
            if not name:
                raise Failure("close request", "libX11 to be loadable", "not found")
            xlib = ctypes.CDLL(name)
            xlib.XOpenDisplay.restype = ctypes.c_void_p
            xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            xlib.XInternAtom.restype = ctypes.c_ulong
            xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
            xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
            xlib.XFlush.argtypes = [ctypes.c_void_p]
            xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
            self._xlib = xlib
        return self._xlib


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


# --------------------------------------------------------------- sandbox --


class Sandbox:
    """A private home for one launch: HOME, APPDATA and the XDG folders."""

    def __init__(self, root, name):
        self.dir = tempfile.mkdtemp(prefix=f"{name}-", dir=root)
        self.home = os.path.join(self.dir, "home")
        self.appdata = os.path.join(self.dir, "appdata")
        self.runtime = os.path.join(self.dir, "runtime")
        for d in (self.home, self.appdata, self.runtime):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)

    @property
    def settings_file(self):
        return os.path.join(self.appdata, APP, "settings.json")

    def write_settings(self, settings):
        os.makedirs(os.path.dirname(self.settings_file), exist_ok=True)
        with open(self.settings_file, "w", encoding="utf-8") as f:
            json.dump(settings, f, indent=2)

    def read_settings(self):
        try:
            with open(self.settings_file, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError) as e:
            return f"<unreadable: {e}>"

    def make_documents(self):
        docs = os.path.join(self.home, "Documents")
        os.makedirs(docs, exist_ok=True)
        return docs

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def write(self, relative, text):
        target = self.path(relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return target

    def env(self, display):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "XDG_", "DBUS_", "WAYLAND_"))}
        env.update(
            DISPLAY=display,
            HOME=self.home,
            APPDATA=self.appdata,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=self.runtime,
            QT_QPA_PLATFORM="xcb",
            QT_XCB_GL_INTEGRATION="none",
            # No session bus: the program must not reach the desktop's services.
            DBUS_SESSION_BUS_ADDRESS="disabled:",
            LANG="C.UTF-8",
            LC_ALL="C.UTF-8",
        )
        return env


def notebook(tabs, categories=()):
    """A notebook document in the layout the program writes."""
    return json.dumps({"format": APP, "version": 2, "active": 0,
                       "categories": list(categories), "tabs": list(tabs)},
                      indent=2, ensure_ascii=False)


# ------------------------------------------------------------ the program --


class Program:
    """One running voskel process and the windows it shows."""

    def __init__(self, suite, sandbox, args=(), cwd=None, binary=None, env=None):
        self.x = suite.x
        self.sandbox = sandbox
        self.log_path = tempfile.mkstemp(prefix="voskel-", suffix=".log", dir=sandbox.dir)[1]
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([binary or suite.binary, *args], cwd=cwd or sandbox.home,
                                     env=dict(sandbox.env(suite.display), **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.main = None

    def windows(self):
        if self.proc.poll() is not None:
            raise Failure("program still running", "a live process",
                          f"exit code {self.proc.returncode}; output:\n{self.output()}")
        return self.x.visible_windows(self.proc.pid)

    def wait_main_window(self, timeout=WINDOW_TIMEOUT):
        def probe():
            for wid in note(self.windows()):
                name = self.x.window_name(wid) or ""
                if name == APP or name.endswith(" - " + APP):
                    return wid
            return None
        self.main = wait_for(probe, timeout, "main window appears",
                             f"a visible window titled '... - {APP}'", "no such window")
        return self.main

    def title(self):
        return self.x.window_name(self.main)

    def wait_title(self, expected, timeout=STEP_TIMEOUT, what="window title"):
        def probe():
            self.windows()  # fails at once if the process died
            return note(self.title()) == expected
        wait_for(probe, timeout, what, repr(expected))

    def focus(self):
        self.x.focus(self.main)
        wait_for(lambda: note(self.x.focused_window()) == self.main, STEP_TIMEOUT,
                 "keyboard focus on the main window", self.main, None)

    def wait_dialog(self, timeout=STEP_TIMEOUT):
        """A further visible window of the process, titled like every message box."""
        def probe():
            shown = {w: self.x.window_name(w) for w in self.windows() if w != self.main}
            note(f"other windows {shown or 'none'}")
            return next((w for w, name in shown.items() if name == APP), None)
        return wait_for(probe, timeout, "a question window appears",
                        f"a second visible window of the process titled {APP!r}")

    def wait_dialog_titled(self, title, timeout=STEP_TIMEOUT):
        def probe():
            shown = {w: self.x.window_name(w) for w in self.windows() if w != self.main}
            note(f"other windows {shown or 'none'}")
            return next((w for w, name in shown.items() if name == title), None)
        return wait_for(probe, timeout, f"the {title!r} window appears", f"a window titled {title!r}")

    def wait_no_dialog(self, dialog, timeout=STEP_TIMEOUT):
        def probe():
            return dialog not in note(self.windows())
        wait_for(probe, timeout, "the question window goes away",
                 f"window {dialog} no longer shown")

    def wait_popup(self, what):
        """A menu (any further window of the process) shows: its id."""
        return wait_for(lambda: next((w for w in note(self.windows()) if w != self.main), None), STEP_TIMEOUT,
                        what, "a second visible window")

    def wait_popup_gone(self, popup, what):
        wait_for(lambda: popup not in note(self.windows()), STEP_TIMEOUT, what, "no menu")

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("program exits", f"exit within {timeout:.0f} s",
                          f"still running; visible windows {self.x.visible_windows(self.proc.pid)}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def output(self):
        if not self.log.closed:
            self.log.flush()
        try:
            with open(self.log_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return ""
        return text[-3000:] if text.strip() else "(no output)"


# -------------------------------------------------------------- scenarios --


SCENARIOS = []


def scenario(name):
    def register(func):
        SCENARIOS.append((name, func))
        return func
    return register


WELCOMED = {"welcomed": True, "check_for_updates": False}


def expect(what, expected, seen):
    if expected != seen:
        raise Failure(what, repr(expected), repr(seen))


def expect_true(what, condition, expected, seen):
    if not condition:
        raise Failure(what, expected, seen)


def read_json(path, what):
    try:
        with open(path, "rb") as f:
            raw = f.read()
        return raw, json.loads(raw.decode("utf-8"))
    except (OSError, ValueError) as e:
        raise Failure(what, f"a JSON file at {path}", f"{type(e).__name__}: {e}")


@scenario("fresh start after the first run")
def fresh_start(suite):
    box = suite.sandbox("fresh")
    box.write_settings(WELCOMED)
    docs = box.make_documents()
    app = suite.launch(box)
    app.wait_main_window()
    app.wait_title(f"Untitled - {APP}")
    expect("no welcome notebook on a later run", [], os.listdir(docs))
    sizes = app.x.icon_sizes(app.main)
    # Qt's own fallback icon comes in one size only; ours brings several.
    expect_true("window icon from the shipped Voskel.ico", {"16 x 16", "32 x 32", "48 x 48"} <= set(sizes),
                "_NET_WM_ICON holding the 16, 32 and 48 pixel images", sizes or "no _NET_WM_ICON")
    # A clean notebook closes without a question and ends the process; the
    # window writes its settings copy on the way out.
    app.x.request_close(app.main)
    expect("exit code after closing the last window", 0, app.wait_exit())
    settings = box.read_settings()
    expect_true("settings after closing", isinstance(settings, dict) and settings.get("welcomed") is True
                and "wrap" in settings and "font_size" in settings,
                "welcomed true plus the window's wrap and font_size", settings)


@scenario("typing marks the notebook unsaved")
def typing_marks_dirty(suite):
    box = suite.sandbox("typing")
    box.write_settings(WELCOMED)
    app = suite.launch(box)
    app.wait_main_window()
    app.wait_title(f"Untitled - {APP}")
    app.focus()
    app.x.type_text("hello world")
    app.wait_title(f"*Untitled - {APP}", what="title after typing")


def primary_selection(x):
    result = subprocess.run(["xclip", "-o", "-selection", "primary"], env=x.env, capture_output=True,
                            text=True, timeout=STEP_TIMEOUT)
    return result.stdout if result.returncode == 0 else None


@scenario("keys select into the primary selection; the Menu key opens the editor's menu")
def keyboard_selection_and_menu(suite):
    box = suite.sandbox("keyselect")
    box.write_settings(WELCOMED)
    app = suite.launch(box)
    app.wait_main_window()
    app.focus()
    app.x.type_text("hello world")
    app.wait_title(f"*Untitled - {APP}", what="title after typing")
    app.x.key("shift+Left", "shift+Left")
    wait_for(lambda: note(primary_selection(app.x)) == "ld", STEP_TIMEOUT,
             "letters selected with Shift+Left are the primary selection", "'ld'")
    app.x.key("ctrl+a")
    wait_for(lambda: note(primary_selection(app.x)) == "hello world", STEP_TIMEOUT,
             "Ctrl+A makes everything the primary selection", "'hello world'")
    app.x.key("End")
    for keys in (("Menu",), ("shift+F10",)):
        app.x.key(*keys)
        menu = app.wait_popup(f"{keys[0]} opens a menu")
        app.x.key("Escape")
        app.wait_popup_gone(menu, "Escape closes the menu")
    # Shift+Tab stays in the editor: what is typed next still lands there.
    app.x.key("shift+Tab")
    app.x.type_text("!")
    app.x.key("ctrl+a")
    wait_for(lambda: note(primary_selection(app.x)) == "hello world!", STEP_TIMEOUT,
             "typing after Shift+Tab and the menus lands in the text", "'hello world!'")


@scenario("Ctrl+S writes the notebook named on the command line")
def save_with_ctrl_s(suite):
    box = suite.sandbox("save")
    categories = [{"name": "Work", "color": "blue", "collapsed": False}]
    target = box.write("notes/notes.vsk", notebook(
        [{"name": "First", "content": "alpha", "cursor": "1.5", "category": "Work"},
         {"name": "Second", "content": "untouched\nsecond line", "cursor": "2.0"}], categories))
    before = os.stat(target).st_ino
    # Given relative to the working folder, as a file manager or shell would.
    app = suite.launch(box, "notes.vsk", cwd=os.path.dirname(target))
    app.wait_main_window()
    app.wait_title(f"notes.vsk - {APP}")
    app.focus()
    app.x.type_text(" beta")
    app.wait_title(f"*notes.vsk - {APP}", what="title after typing")
    app.x.key("ctrl+s")
    app.wait_title(f"notes.vsk - {APP}", what="title after Ctrl+S")
    raw, doc = read_json(target, "saved notebook")
    expect_true("the file was replaced", os.stat(target).st_ino != before,
                "a new file renamed over the old one", "the same inode")
    expect("format of the saved notebook", APP, doc.get("format"))
    expect("version of the saved notebook", 2, doc.get("version"))
    tabs = doc.get("tabs") or []
    expect("tab names after saving", ["First", "Second"], [t.get("name") for t in tabs])
    expect("typed text lands at the stored cursor of the first tab", "alpha beta", tabs[0].get("content"))
    expect("category of the first tab", "Work", tabs[0].get("category"))
    expect("the other tab", "untouched\nsecond line", tabs[1].get("content"))
    expect("categories after saving", categories, doc.get("categories"))
    expect("layout: no line break after the closing brace", b"}", raw[-1:])
    expect("no temporary file left", [], [n for n in os.listdir(os.path.dirname(target)) if n.endswith(".tmp")])


@scenario("a rewrite on disk merges with unsaved edits in another tab")
def merge_rewrite_on_disk(suite):
    box = suite.sandbox("merge")
    target = box.write("notes/merge.vsk", notebook(
        [{"name": "First", "content": "alpha", "cursor": "1.5"},
         {"name": "Second", "content": "beta", "cursor": "1.0"}]))
    app = suite.launch(box, target)
    app.wait_main_window()
    app.wait_title(f"merge.vsk - {APP}")
    app.focus()
    app.x.type_text(" mine")
    app.wait_title(f"*merge.vsk - {APP}", what="title after typing")
    # Another program replaces the file as sync clients do: a new file
    # renamed over the old one.
    with open(target + ".sync", "w", encoding="utf-8") as out:
        out.write(notebook([{"name": "First", "content": "alpha", "cursor": "1.0"},
                            {"name": "Second", "content": "beta from elsewhere", "cursor": "1.0"}]))
    os.replace(target + ".sync", target)
    time.sleep(1.0)
    suite.screenshot(app, "merged-from-disk.png")
    app.x.key("ctrl+s")
    app.wait_title(f"merge.vsk - {APP}", what="title after Ctrl+S")
    _, doc = read_json(target, "saved notebook")
    expect("both edits after the merge and Ctrl+S", ["alpha mine", "beta from elsewhere"],
           [t.get("content") for t in doc.get("tabs") or []])


@scenario("find a word, replace all across tabs, save")
def find_and_replace(suite):
    box = suite.sandbox("find")
    target = box.write("notes/find.vsk", notebook(
        [{"name": "First", "content": "one fish two fish", "cursor": "1.0"},
         {"name": "Second", "content": "red fish\nblue fish", "cursor": "1.0"}]))
    app = suite.launch(box, target)
    app.wait_main_window()
    app.wait_title(f"find.vsk - {APP}")
    app.focus()
    # The whole window with its library sidebar: the notebook's folder is
    # remembered and in view, the open notebook unfolded.
    suite.screenshot(app, "window-with-sidebar.png")

    def find_window():
        def probe():
            return next((w for w in app.windows() if w != app.main
                         and app.x.window_name(w) == "Find / Replace"), None)
        return wait_for(probe, STEP_TIMEOUT, "the find window appears",
                        "a visible window titled 'Find / Replace'")

    # Return selects the match in the notebook; what is typed next replaces it.
    app.x.key("ctrl+f")
    dialog = find_window()
    wait_for(lambda: note(app.x.focused_window()) == dialog, STEP_TIMEOUT,
             "keyboard focus in the find window", dialog, None)
    app.x.type_text("two")
    app.x.key("Return")
    app.x.key("Escape")
    app.wait_no_dialog(dialog)
    wait_for(lambda: note(app.x.focused_window()) == app.main, STEP_TIMEOUT,
             "keyboard focus back on the notebook", app.main, None)
    app.x.type_text("2")
    app.wait_title(f"*find.vsk - {APP}", what="title after replacing the found word by typing")

    # Replace all, reached from the replace field by the focus order.
    app.x.key("ctrl+f")
    dialog = find_window()
    wait_for(lambda: note(app.x.focused_window()) == dialog, STEP_TIMEOUT,
             "keyboard focus in the find window", dialog, None)
    app.x.type_text("fish")
    app.x.key("Tab")
    app.x.type_text("cat")
    app.x.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space")
    suite.screenshot(app, "find-replace-all.png")
    app.x.key("Escape")
    app.wait_no_dialog(dialog)
    app.focus()
    app.x.key("ctrl+s")
    app.wait_title(f"find.vsk - {APP}", what="title after Ctrl+S")
    _, doc = read_json(target, "saved notebook")
    expect("tab texts after find and replace all",
           ["one cat 2 cat", "red cat\nblue cat"], [t.get("content") for t in doc.get("tabs") or []])


@scenario("Ctrl+P goes to a tab, then to another notebook of the folder")
def quick_switcher(suite):
    box = suite.sandbox("switcher")
    box.write_settings(WELCOMED)
    target = box.write("notes/work.vsk", notebook(
        [{"name": "Shopping", "content": "milk", "cursor": "1.4"},
         {"name": "Project plan", "content": "alpha", "cursor": "1.5"}]))
    box.write("notes/Travel ideas.vsk", notebook([{"name": "Trips", "content": "rome", "cursor": "1.4"}]))
    app = suite.launch(box, target)
    app.wait_main_window()
    app.wait_title(f"work.vsk - {APP}")
    app.focus()
    # A tab: Return makes it current and its editor takes what is typed next.
    app.x.key("ctrl+p")
    app.x.type_text("pp")
    app.x.key("Return")
    app.x.type_text(" beta")
    app.wait_title(f"*work.vsk - {APP}", what="title after typing into the tab gone to")
    # Escape changes nothing and gives the keys back to the editor.
    app.x.key("ctrl+p")
    app.x.type_text("shop")
    app.x.key("Escape")
    app.x.type_text("!")
    # A notebook of the folder: the one left is saved first, then it opens.
    app.x.key("ctrl+p")
    app.x.type_text("travel")
    suite.screenshot(app, "quick-switcher.png")
    app.x.key("Return")
    app.wait_title(f"Travel ideas.vsk - {APP}", what="title after going to another notebook")
    _, doc = read_json(target, "the notebook left")
    expect("tab texts saved before the switch",
           ["milk", "alpha beta!"], [t.get("content") for t in doc.get("tabs") or []])
    app.x.type_text("go ")
    app.wait_title(f"*Travel ideas.vsk - {APP}", what="title after typing into the notebook opened")


@scenario("search all notebooks, walk the results with F4, edit and save where they point")
def search_all_notebooks(suite):
    box = suite.sandbox("libsearch")
    box.write_settings(WELCOMED)
    first = box.write("lib/a.vsk", notebook([{"name": "Mine", "content": "start", "cursor": "1.5"}]))
    second = box.write("lib/b.vsk", notebook(
        [{"name": "First", "content": "nothing here"},
         {"name": "Second", "content": "top line\nsee the zebra here"}]))
    box.write("lib/c.vsk", notebook([{"name": "Other", "content": "no stripes"}]))
    app = suite.launch(box, first)
    app.wait_main_window()
    app.wait_title(f"a.vsk - {APP}")
    app.focus()
    # Typed and not saved: only the window holds this match.
    app.x.type_text(" zebra")
    app.wait_title(f"*a.vsk - {APP}", what="title after typing")

    app.x.key("ctrl+shift+f")
    time.sleep(0.3)
    app.x.type_text("zebra")
    app.x.key("Return")
    time.sleep(1.0)
    suite.screenshot(app, "search-all-notebooks.png")
    # Down into the results, Return on the first: the open notebook's own
    # match is selected in its editor, which has the keyboard.
    app.x.key("Down", "Return")
    time.sleep(0.3)
    app.x.type_text("ZEBRA")
    app.wait_title(f"*a.vsk - {APP}", what="title after replacing the first result")
    # F4 goes on to the next result: the other notebook opens in this window
    # (the changed one is written back first) with its match selected.
    app.x.key("F4")
    app.wait_title(f"b.vsk - {APP}", what="title after F4 opened the next result")
    app.x.type_text("horse")
    app.wait_title(f"*b.vsk - {APP}", what="title after replacing the second result")
    app.x.key("ctrl+s")
    app.wait_title(f"b.vsk - {APP}", what="title after Ctrl+S")
    _, doc = read_json(first, "the first notebook, written back on leaving it")
    expect("the first notebook's text", ["start ZEBRA"], [t.get("content") for t in doc.get("tabs") or []])
    _, doc = read_json(second, "the second notebook after saving")
    expect("the second notebook's texts", ["nothing here", "top line\nsee the horse here"],
           [t.get("content") for t in doc.get("tabs") or []])


@scenario("files named on the command line open")
def open_from_command_line(suite):
    box = suite.sandbox("open")
    box.write_settings(WELCOMED)
    two = box.write("two.vsk", notebook([{"name": "One", "content": "1"}, {"name": "Two", "content": "2"}]))
    app = suite.launch(box, two)
    app.wait_main_window()
    app.wait_title(f"two.vsk - {APP}")
    app.stop()

    # A text file becomes one tab: saving it back to .txt is then allowed and
    # stores the text exactly, where several tabs would raise a question.
    text = "first line\nsecond line\n"
    todo = box.write("todo.txt", text)
    before = os.stat(todo).st_ino
    app = suite.launch(box, todo)
    app.wait_main_window()
    app.wait_title(f"todo.txt - {APP}")
    app.focus()
    app.x.key("ctrl+s")
    wait_for(lambda: note(os.stat(todo).st_ino) != before, STEP_TIMEOUT,
             "Ctrl+S on the one-tab text file", "the file replaced by a save", "the same inode")
    with open(todo, encoding="utf-8", newline="") as f:
        expect("text file after saving it back", text, f.read())
    expect("visible windows after saving the text file", [app.main], app.windows())
    app.stop()

    # Several notebooks: the window ends on the last one; folders and missing
    # files are dropped.
    a = box.write("multi/a.vsk", notebook([{"name": "A", "content": "a"}]))
    b = box.write("multi/b.vsk", notebook([{"name": "B", "content": "b"}]))
    c = box.write("multi/c.txt", "c")
    app = suite.launch(box, a, box.path("missing.vsk"), b, box.path("multi"), c)
    app.wait_main_window()
    app.wait_title(f"c.txt - {APP}")
    wait_for(lambda: isinstance(note(box.read_settings()), dict)
             and box.read_settings().get("recent", [])[:3] == [c, b, a],
             STEP_TIMEOUT, "recent files after opening three files", [c, b, a], None)
    app.stop()

    app = suite.launch(box, box.path("missing.vsk"), box.path("multi"))
    app.wait_main_window()
    app.wait_title(f"Untitled - {APP}", what="title when no argument names a file")


def bundled_sample(suite):
    exe_dir = os.path.dirname(os.path.abspath(suite.binary))
    for candidate in (os.path.join(exe_dir, "resources", "sample.vsk"),
                      os.path.join(exe_dir, "..", "share", "voskel", "sample.vsk")):
        if os.path.isfile(candidate):
            return candidate
    raise Failure("bundled sample notebook", f"sample.vsk in {exe_dir}/resources", "missing")


@scenario("first run opens the welcome notebook")
def first_run(suite):
    with open(bundled_sample(suite), "rb") as f:
        sample = f.read()
    for with_documents in (True, False):
        box = suite.sandbox("first-run")
        folder = box.make_documents() if with_documents else box.home
        welcome = os.path.join(folder, APP, "Welcome.vsk")
        app = suite.launch(box)
        app.wait_main_window()
        app.wait_title(f"Welcome.vsk - {APP}")
        expect_true("welcome notebook on disk", os.path.isfile(welcome), welcome,
                    f"files under the home: {sorted(walk(box.home))}")
        with open(welcome, "rb") as f:
            expect_true("welcome notebook is a copy of the sample", f.read() == sample,
                        "the same bytes as the bundled sample.vsk", "different content")
        settings = box.read_settings()
        expect_true("settings after the first run", isinstance(settings, dict) and settings.get("welcomed") is True,
                    "welcomed: true", settings)
        if with_documents:
            suite.screenshot(app, "e2e-window.png")
            # The next launch is an ordinary one.
            app.x.request_close(app.main)
            expect("exit code after closing", 0, app.wait_exit())
            app = suite.launch(box)
            app.wait_main_window()
            app.wait_title(f"Untitled - {APP}", what="title of the launch after the first run")
        app.stop()


def walk(top):
    for base, _, files in os.walk(top):
        for name in files:
            yield os.path.relpath(os.path.join(base, name), top)


@scenario("a second launch hands its files to the first")
def second_launch_forwards(suite):
    box = suite.sandbox("forward")
    box.write_settings(WELCOMED)
    first_nb = box.write("first.vsk", notebook([{"name": "First", "content": "1"}]))
    second = box.write("second.vsk", notebook([{"name": "Second", "content": "2"}]))
    third = box.write("third notes.txt", "3")
    app = suite.launch(box, first_nb)
    app.wait_main_window()
    app.wait_title(f"first.vsk - {APP}")
    wait_for(lambda: os.path.isfile(os.path.join(box.appdata, APP, "singleton.port")), STEP_TIMEOUT,
             "the first instance publishes its port", "a port file", "none yet")

    other = suite.launch(box, second, third)
    # A launch that failed to hand over would stay and open its own window.
    code = other.wait_exit()
    expect("exit code of the second launch", 0, code)
    expect("windows the second launch showed", [], suite.x.visible_windows(other.proc.pid))
    app.wait_title(f"third notes.txt - {APP}", what="the first window ends on the last forwarded file")
    expect("windows of the first instance", [app.main], app.windows())


def write_vsx(path, name, notebooks):
    """An archive as the program writes it: the manifest first, then the notebooks."""
    import zipfile
    os.makedirs(os.path.dirname(path), exist_ok=True)
    manifest = {"format": "VoskelArchive", "version": 1, "name": name,
                "members": [{"file": f, "color": c} for f, c, _ in notebooks]}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("voskel.json", json.dumps(manifest, indent=2))
        for f, _, text in notebooks:
            z.writestr(f, notebook([{"name": "T", "content": text}]))
    return path


def unpack_into(app, folder):
    """Answers the folder question of an archive being opened."""
    def probe():
        return next((w for w in app.windows() if w != app.main
                     and app.x.window_name(w) == "Unpack the archive into which folder?"), None)
    dialog = wait_for(probe, STEP_TIMEOUT, "the folder question appears",
                      "a visible window titled 'Unpack the archive into which folder?'")
    app.x.focus(dialog)
    wait_for(lambda: note(app.x.focused_window()) == dialog, STEP_TIMEOUT,
             "keyboard focus in the folder question", dialog, None)
    app.x.key("ctrl+a")
    app.x.type_text(folder)
    app.x.key("Return")
    app.wait_no_dialog(dialog)


@scenario("archives open from the command line and from a second launch")
def open_archives(suite):
    box = suite.sandbox("archive")
    box.write_settings(WELCOMED)
    first = write_vsx(box.path("in", "Trip.vsx"), "Work",
                      [("Plans.vsk", "blue", "plans"), ("Notes.vsk", "green", "notes")])
    into = box.path("unpacked")
    os.makedirs(into)
    app = suite.launch(box, first)
    app.wait_main_window()
    unpack_into(app, into)
    app.wait_title(f"Plans.vsk - {APP}", what="title after opening the archive")
    landed = os.path.join(into, "Work")
    _, meta = read_json(os.path.join(landed, "voskel-folder.json"), "metadata of the unpacked folder")
    expect("order and colours of the unpacked notebooks",
           [{"file": "Plans.vsk", "color": "blue"}, {"file": "Notes.vsk", "color": "green"}], meta.get("files"))
    wait_for(lambda: landed in note((box.read_settings() or {}).get("cabinets", [])), STEP_TIMEOUT,
             "the unpacked folder joins the sidebar's folders", landed, None)
    wait_for(lambda: os.path.isfile(os.path.join(box.appdata, APP, "singleton.port")), STEP_TIMEOUT,
             "the first instance publishes its port", "a port file", "none yet")

    # The same archive again, handed over by a second launch: the edited
    # notebooks stay, the archive lands beside them.
    with open(os.path.join(landed, "Plans.vsk"), "a", encoding="utf-8") as f:
        f.write(" ")
    other = suite.launch(box, first)
    expect("exit code of the second launch", 0, other.wait_exit())
    unpack_into(app, into)
    again = os.path.join(into, "Work (2)")
    wait_for(lambda: os.path.isfile(os.path.join(again, "Plans.vsk")), STEP_TIMEOUT,
             "the forwarded archive unpacks into a new folder", again, sorted(os.listdir(into)))
    app.wait_title(f"Plans.vsk - {APP}", what="title after the forwarded archive")
    wait_for(lambda: again in note((box.read_settings() or {}).get("cabinets", [])), STEP_TIMEOUT,
             "the second folder joins the sidebar's folders", again, None)
    expect("windows of the first instance", [app.main], app.windows())


@scenario("closing with unsaved changes asks first")
def close_asks(suite):
    box = suite.sandbox("close")
    box.write_settings(WELCOMED)
    docs = box.make_documents()
    app = suite.launch(box)
    app.wait_main_window()
    app.wait_title(f"Untitled - {APP}")
    app.focus()
    app.x.type_text("draft")
    app.wait_title(f"*Untitled - {APP}", what="title after typing")

    app.x.request_close(app.main)
    dialog = app.wait_dialog()
    expect("title of the question", APP, app.x.window_name(dialog))
    app.x.focus(dialog)
    app.x.key("Escape")  # Cancel
    app.wait_no_dialog(dialog)
    app.wait_title(f"*Untitled - {APP}", what="title after cancelling the close")

    app.x.request_close(app.main)
    dialog = app.wait_dialog()
    app.x.focus(dialog)
    app.x.key("n")  # No: discard and close
    expect("exit code after answering No", 0, app.wait_exit())
    expect("nothing saved after answering No", [], list(walk(docs)))


@scenario("Ctrl+W closes a tab and Ctrl+Shift+T brings it back with its history")
def reopen_closed_tab(suite):
    box = suite.sandbox("reopen-tab")
    box.write_settings(WELCOMED)
    categories = [{"name": "Work", "color": "blue", "collapsed": False}]
    target = box.write("notes/tabs.vsk", notebook(
        [{"name": "First", "content": "alpha", "cursor": "1.5", "category": "Work"},
         {"name": "Second", "content": "beta", "cursor": "1.4"}], categories))
    app = suite.launch(box, target)
    app.wait_main_window()
    app.wait_title(f"tabs.vsk - {APP}")
    app.focus()
    app.x.type_text("one")
    app.x.key("Home")  # the caret the tab keeps: at the start
    app.wait_title(f"*tabs.vsk - {APP}", what="title after typing")

    app.x.key("ctrl+w")
    dialog = app.wait_dialog()  # the tab has text: "Close tab 'First'?"
    app.x.focus(dialog)
    app.x.key("Return")
    app.wait_no_dialog(dialog)
    app.focus()

    def save(after):
        app.x.key("ctrl+s")
        app.wait_title(f"tabs.vsk - {APP}", what=f"title after saving {after}")
        return read_json(target, f"notebook saved {after}")[1].get("tabs") or [{}]

    expect("tabs after Ctrl+W", ["Second"], [t.get("name") for t in save("after Ctrl+W")])

    app.x.key("ctrl+shift+t")
    app.wait_title(f"*tabs.vsk - {APP}", what="title after Ctrl+Shift+T")
    app.x.type_text("!")
    tabs = save("after Ctrl+Shift+T")
    expect("tabs after Ctrl+Shift+T", ["First", "Second"], [t.get("name") for t in tabs])
    expect("the reopened tab's text, typed into at its kept caret", "!alphaone", tabs[0].get("content"))
    expect("the reopened tab's category", "Work", tabs[0].get("category"))

    # The edit made before the close is still in the tab's history.
    app.x.key("ctrl+z", "ctrl+z")
    app.wait_title(f"*tabs.vsk - {APP}", what="title after two undos")
    expect("text after undoing past the close", "alpha", save("after the undos")[0].get("content"))


@scenario("Reopen last notebook at start opens the last clean exit's notebook on its tab")
def reopen_last_notebook(suite):
    box = suite.sandbox("reopen-last")
    box.write_settings(dict(WELCOMED, reopen_last=True))
    target = box.write("notes/last.vsk", notebook(
        [{"name": "First", "content": "a", "cursor": "1.1"}, {"name": "Second", "content": "b", "cursor": "1.1"}]))
    app = suite.launch(box, target)
    app.wait_main_window()
    app.wait_title(f"last.vsk - {APP}")
    app.focus()
    app.x.key("ctrl+Tab")
    app.x.request_close(app.main)
    expect("exit code after closing the last window", 0, app.wait_exit())
    settings = box.read_settings()
    expect("windows recorded at the clean exit", [{"path": target, "tab": 1}],
           settings.get("last_windows") if isinstance(settings, dict) else settings)

    app = suite.launch(box)
    app.wait_main_window()
    app.wait_title(f"last.vsk - {APP}", what="title of a start without files")
    app.focus()
    app.x.type_text("X")
    app.x.key("ctrl+s")
    app.wait_title(f"last.vsk - {APP}", what="title after typing and saving")
    _, doc = read_json(target, "notebook saved after the restart")
    expect("texts after typing into the tab the window came back on", ["a", "bX"],
           [t.get("content") for t in doc.get("tabs") or []])
    app.x.request_close(app.main)
    expect("exit code after the second run", 0, app.wait_exit())

    # The file gone: the start is untitled and asks nothing.
    os.remove(target)
    app = suite.launch(box)
    app.wait_main_window()
    app.wait_title(f"Untitled - {APP}", what="title when the last notebook is gone")
    time.sleep(0.5)
    expect("windows of a start whose last notebook is gone", [app.main], app.windows())
    app.x.request_close(app.main)
    expect("exit code after the third run", 0, app.wait_exit())


def journals(box):
    folder = box.path(".local", "state", "voskel")
    names = os.listdir(folder) if os.path.isdir(folder) else []
    return sorted(os.path.join(folder, n) for n in names if n.endswith(".journal"))


def tear_last_record(path):
    """Cuts a journal's last record in half, as a power cut in mid-write would."""
    with open(path, "rb") as f:
        data = f.read()
    at, last = 16, None
    while at + 8 <= len(data):
        last = at
        at += 8 + int.from_bytes(data[at:at + 4], "little")
    expect_true("a journal with records", last is not None and at == len(data), "whole records", len(data))
    with open(path, "wb") as f:
        f.write(data[:last + (at - last) // 2])


def windows_by_title(app, titles):
    """Waits until the process shows a window of each title; gives title -> window."""
    def probe():
        shown = {app.x.window_name(w): w for w in app.windows()}
        note(sorted(t for t in shown if t))
        return shown if all(t in shown for t in titles) else None
    return wait_for(probe, WINDOW_TIMEOUT, "restored windows", sorted(titles))


def crash_and_restore(suite, name, tear):
    box = suite.sandbox(name)
    box.write_settings(WELCOMED)
    target = box.write("notes/named.vsk", notebook(
        [{"name": "First", "content": "alpha", "cursor": "1.5"}, {"name": "Second", "content": "beta"}]))
    named = suite.launch(box, target)
    named.wait_main_window()
    named.wait_title(f"named.vsk - {APP}")
    named.focus()
    named.x.type_text(" one")
    named.wait_title(f"*named.vsk - {APP}", what="title after typing")
    # No file named: a process of its own, with a window of its own.
    untitled = suite.launch(box)
    untitled.wait_main_window()
    untitled.wait_title(f"Untitled - {APP}")
    untitled.focus()
    untitled.x.type_text("draft two")
    untitled.wait_title(f"*Untitled - {APP}", what="title after typing")
    # What was typed reaches the disk within a second.
    time.sleep(1.2)
    for app in (named, untitled):
        app.proc.kill()
        app.proc.wait()
    found = journals(box)
    expect("journals left by the killed windows", 2, len(found))
    if tear:
        for path in found:
            tear_last_record(path)

    back = suite.launch(box)
    shown = windows_by_title(back, [f"*named.vsk - {APP}", f"*Untitled - {APP}"])
    back.main = shown[f"*named.vsk - {APP}"]
    suite.screenshot(back, f"restored-{name}.png")
    back.focus()
    back.x.key("ctrl+s")
    back.wait_title(f"named.vsk - {APP}", what="title after Ctrl+S in the restored notebook")
    _, doc = read_json(target, "saved restored notebook")
    tabs = doc.get("tabs") or []
    expect("tabs of the restored notebook", ["First", "Second"], [t.get("name") for t in tabs])
    content = tabs[0].get("content")
    if tear:
        expect_true("text of the restored tab: everything up to the torn record",
                    content.startswith("alpha") and "alpha one".startswith(content), "a prefix of 'alpha one'", content)
    else:
        expect("text of the restored tab", "alpha one", content)

    back.main = shown[f"*Untitled - {APP}"]
    back.focus()
    back.x.key("ctrl+s")
    dialog = back.wait_dialog_titled("Save notebook")
    saved = box.path("notes", "draft.vsk")
    back.x.type_text(saved)
    back.x.key("Return")
    back.wait_no_dialog(dialog)
    back.wait_title(f"draft.vsk - {APP}", what="title after saving the restored untitled notebook")
    _, doc = read_json(saved, "saved restored untitled notebook")
    content = (doc.get("tabs") or [{}])[0].get("content")
    if tear:
        expect_true("text of the restored untitled tab", "draft two".startswith(content) and content,
                    "a prefix of 'draft two'", content)
    else:
        expect("text of the restored untitled tab", "draft two", content)
    wait_for(lambda: note(journals(box)) == [], STEP_TIMEOUT, "journals after both saves", "none")
    for wid in shown.values():
        back.x.request_close(wid)
    expect("exit code after closing the restored windows", 0, back.wait_exit())
    expect("journals after a clean exit", [], journals(box))


@scenario("kill -9 while typing: both windows come back, unsaved, and save what was typed")
def crash_restores(suite):
    crash_and_restore(suite, "crash", tear=False)


@scenario("kill -9 with the journal's last record torn: restored up to it")
def crash_torn_journal(suite):
    crash_and_restore(suite, "torn", tear=True)


# ---------------------------------------------------------------- updates --


def run_tool(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)
    if result.returncode != 0:
        raise Failure(" ".join(args[:2]), "success", f"exit {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def make_tls(folder):
    """A certificate authority of this run and a server certificate for 127.0.0.1 signed by it."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "san.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_tool("openssl", "req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "2",
             "-subj", "/CN=Voskel e2e CA")
    run_tool("openssl", "req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    run_tool("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
             "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


def install_tree(prefix, binary, source):
    """The tree `cmake --install` lays out, as far as the program reads it."""
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(os.path.join(prefix, "share", "voskel"))
    shutil.copy2(binary, os.path.join(prefix, "bin", "voskel"))
    for name in ("sample.vsk", "Voskel.ico"):
        shutil.copy2(os.path.join(source, "resources", name), os.path.join(prefix, "share", "voskel", name))


def pids_of(prefix_binary):
    """Processes running the program file (by /proc/PID/exe)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == prefix_binary:
                    found.append(int(entry))
            except OSError:
                pass
    return found


# ------------------------------------------------------- theme and menus --


# The sidebar's empty folder list, in window coordinates: its background is
# the palette's "sidebar" in either scheme.
SIDEBAR_SPOT = (100, 220)
LIGHT_SIDEBAR, DARK_SIDEBAR = "#f0f2f5", "#1f2227"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def pixel(app, x, y):
    """The colour at (x, y) of the main window, as #rrggbb, or None."""
    shot = subprocess.run(["import", "-window", str(app.main), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                          env=app.x.env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
    found = re.search(r"^0,0:.*?#([0-9A-Fa-f]{6})\b", shot.stdout, re.MULTILINE)
    return "#" + found.group(1).lower() if found else None


def wait_sidebar(app, colour, what):
    wait_for(lambda: note(pixel(app, *SIDEBAR_SPOT)) == colour, STEP_TIMEOUT, what, colour)


def private_bus(suite, box):
    """A session bus of the scenario's own, with no services to start: its address."""
    config = os.path.join(box.dir, "bus.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(BUS_CONFIG.format(dir=box.runtime))
    daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    suite.cleanups.append(lambda: (daemon.terminate(), daemon.wait(5)))
    ready, _, _ = select.select([daemon.stdout], [], [], STEP_TIMEOUT)
    address = daemon.stdout.readline().strip() if ready else ""
    if not address:
        raise Failure("private session bus", "dbus-daemon printing its address", "nothing")
    return address


class FakePortal:
    """The test's portal on a private bus; say() changes the desktop's scheme."""

    def __init__(self, suite, address, *args):
        self.proc = subprocess.Popen([suite.fake_portal, *args], env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        suite.cleanups.append(self.stop)
        self.lines = []
        self._pending = b""
        self.wait_line("ready")

    def wait_line(self, expected):
        # Raw reads: a buffered readline() could hold a second line that
        # select() then no longer reports.
        fd = self.proc.stdout.fileno()
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            if expected in self.lines:
                return
            ready, _, _ = select.select([fd], [], [], POLL)
            if ready:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                self._pending += chunk
                *done, self._pending = self._pending.split(b"\n")
                self.lines.extend(line.decode("utf-8", "replace").strip() for line in done)
        raise Failure("fake portal", repr(expected), f"lines {self.lines}")

    def say(self, value):
        self.proc.stdin.write(f"set {value}\n")
        self.proc.stdin.flush()
        self.wait_line(f"sent {value}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)


@scenario("following the desktop: the portal's scheme at start and its changes, live")
def theme_follows_portal(suite):
    if not suite.fake_portal:
        print("    (skipped: no fake portal given)")
        return
    for args in (("--value", "1"), ("--value", "1", "--old")):
        box = suite.sandbox("portal")
        box.write_settings(WELCOMED)
        address = private_bus(suite, box)
        portal = FakePortal(suite, address, *args)
        app = suite.launch(box, env={"DBUS_SESSION_BUS_ADDRESS": address})
        app.wait_main_window()
        portal.wait_line("asked ReadOne")
        if "--old" in args:
            portal.wait_line("asked Read")
        wait_sidebar(app, DARK_SIDEBAR, f"dark at start when the portal prefers dark ({' '.join(args)})")
        if "--old" not in args:
            suite.screenshot(app, "theme-dark.png")
        portal.say(2)
        wait_sidebar(app, LIGHT_SIDEBAR, "light once the desktop prefers light")
        if "--old" not in args:
            suite.screenshot(app, "theme-light.png")
        portal.say(1)
        wait_sidebar(app, DARK_SIDEBAR, "dark again once the desktop prefers dark")
        portal.say(0)
        wait_sidebar(app, LIGHT_SIDEBAR, "light when the desktop has no preference")
        suite.end_scenario()
    # A saved choice stands whatever the desktop says.
    box = suite.sandbox("portal-choice")
    box.write_settings(dict(WELCOMED, theme="light"))
    address = private_bus(suite, box)
    portal = FakePortal(suite, address, "--value", "1")
    app = suite.launch(box, env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.wait_main_window()
    portal.wait_line("asked ReadOne")
    portal.say(1)
    time.sleep(0.5)
    expect("a chosen light theme under a dark desktop", LIGHT_SIDEBAR, pixel(app, *SIDEBAR_SPOT))


@scenario("a portal that never answers: the window shows at once, light, and works")
def theme_silent_portal(suite):
    if not suite.fake_portal:
        print("    (skipped: no fake portal given)")
        return
    box = suite.sandbox("silent")
    box.write_settings(WELCOMED)
    address = private_bus(suite, box)
    portal = FakePortal(suite, address, "--silent")
    started = time.monotonic()
    app = suite.launch(box, env={"DBUS_SESSION_BUS_ADDRESS": address})
    app.wait_main_window()
    shown = time.monotonic() - started
    portal.wait_line("asked ReadOne")
    expect_true("the window does not wait for the portal", shown < 10,
                "the window within 10 s (a read waits 25 s)", f"{shown:.1f} s")
    wait_sidebar(app, LIGHT_SIDEBAR, "light while the portal says nothing")
    app.focus()
    app.x.type_text("typed")
    app.wait_title(f"*Untitled - {APP}", what="typing works while the read is pending")


@scenario("menus from the keyboard: F10, Alt+F, and Alt+V T D choosing the dark theme")
def menus_from_keyboard(suite):
    box = suite.sandbox("mnemonics")
    box.write_settings(WELCOMED)
    app = suite.launch(box)
    app.wait_main_window()
    app.focus()
    for key, what in (("F10", "F10 opens the first menu"), ("alt+f", "Alt+F opens the File menu")):
        app.x.key(key)
        menu = app.wait_popup(what)
        app.x.key("Escape")
        app.wait_popup_gone(menu, "Escape closes it")
        app.x.key("Escape")  # and leaves the menu bar
    # The editor has the keys again.
    app.x.type_text("x")
    app.wait_title(f"*Untitled - {APP}", what="typing after the menus lands in the text")
    wait_sidebar(app, LIGHT_SIDEBAR, "light before the choice")
    app.x.key("alt+v")
    app.wait_popup("Alt+V opens the View menu")
    app.x.key("t")
    time.sleep(0.3)
    app.x.key("d")
    wait_sidebar(app, DARK_SIDEBAR, "dark after View > Theme > Dark from the keyboard")
    wait_for(lambda: note(box.read_settings()).get("theme") if isinstance(box.read_settings(), dict) else None,
             STEP_TIMEOUT, "the choice saved", "a theme key")
    expect("the saved choice", "dark", box.read_settings().get("theme"))


@scenario("an update is found, downloaded, verified and installed, and the new program starts")
def update_installs(suite):
    if not suite.update:
        print("    (skipped: no update build given)")
        return
    source = suite.update["source"]
    box = suite.sandbox("update")
    box.write_settings({"welcomed": True})
    work = box.dir
    prefix = os.path.join(work, "prefix")
    install_tree(prefix, suite.update["binary"], source)
    program_file = os.path.join(prefix, "bin", "voskel")

    ca, cert, key = make_tls(work)
    www = os.path.join(work, "www")
    os.makedirs(www)
    server = subprocess.Popen(["python3", os.path.join(source, "tests", "update", "release_server.py"),
                               www, cert, key], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    suite.cleanups.append(lambda: (server.kill(), server.wait()))
    port = int(server.stdout.readline())
    base = f"https://127.0.0.1:{port}/files"

    # The release: the same tree with a mark of the new version, packed and
    # signed by the project's own release tools.
    stage = os.path.join(work, "stage")
    shutil.copytree(prefix, stage, symlinks=True)
    with open(os.path.join(stage, "share", "voskel", "RELEASE"), "w") as f:
        f.write("2.0.12\n")
    installer = run_tool(os.path.join(source, "scripts", "make-run-installer"), stage, "2.0.12", www).strip()
    run_tool(os.path.join(source, "scripts", "sign-release"), "--key", suite.update["key"],
             "--version", "2.0.12", "--base-url", base, "--out", www, installer)

    temp = os.path.join(work, "tmp")
    os.makedirs(temp)
    env = {"VOSKEL_E2E_UPDATE_URL": f"{base}/latest.json", "VOSKEL_E2E_CA_FILE": ca, "TMPDIR": temp}
    app = suite.launch(box, binary=program_file, env=env)
    app.wait_main_window()
    old_title = app.title()
    # The check at opening found the release.
    def release_known():
        settings = note(box.read_settings())
        return isinstance(settings, dict) and (settings.get("latest_release") or {}).get("version") == "2.0.12"
    wait_for(release_known, STEP_TIMEOUT, "the release check at opening", "latest_release 2.0.12 in the settings")

    # The toolbar's Update button sits at its right end; the toolbar's height
    # depends on the fonts, so walk down its right end until the dialog opens.
    geometry = app.x.run("getwindowgeometry", "--shell", str(app.main))
    width = int(re.search(r"WIDTH=(\d+)", geometry).group(1))
    dialog = None
    for y in range(30, 100, 6):
        app.x.run("mousemove", "--window", str(app.main), str(width - 40), str(y), "click", "1")
        try:
            dialog = app.wait_dialog(timeout=1.0)
            break
        except Failure:
            continue
    expect_true("the update dialog opens from the toolbar", dialog, "a window titled Voskel", "none")
    app.x.run("mousemove", "--sync", "1279", "1023", check=False)
    app.x.focus(dialog)
    app.x.key("Return")  # Install now

    # The download runs with its progress window; then the question, which
    # "y" answers (the other windows take no "y").
    def answered():
        if app.proc.poll() is not None:
            return True
        for wid in app.x.visible_windows(app.proc.pid):
            if wid != app.main and app.x.window_name(wid) == APP:
                app.x.focus(wid)
                app.x.key("y")
        return False
    wait_for(answered, 60, "the install question answered and the program closed", "the old program exits")
    expect("exit code of the old program", 0, app.proc.returncode)

    # The installer waited for it, replaced the files and started the new program.
    mark = os.path.join(prefix, "share", "voskel", "RELEASE")
    wait_for(lambda: os.path.exists(mark), 60, "the release installed into the prefix", mark)
    with open(mark) as f:
        expect("the installed release", "2.0.12\n", f.read())
    with open(installer, "rb") as f:
        expect_true("the installer was the signed one", f.read(16).startswith(b"#!/bin/sh"), "a shell archive", "")

    def new_window():
        for pid in pids_of(program_file):
            if pid == app.proc.pid:
                continue
            for wid in app.x.visible_windows(pid):
                name = app.x.window_name(wid) or ""
                if name.endswith(" - " + APP):
                    return pid, name
        return None
    pid, title = wait_for(new_window, WINDOW_TIMEOUT, "the new program's window", f"a window '... - {APP}'")
    suite.cleanups.append(lambda: os.kill(pid, signal.SIGTERM) if pid in pids_of(program_file) else None)
    expect("title of the new program's window", old_title, title)
    leftovers = [n for n in walk(prefix) if n.endswith(".voskel-new")]
    expect("half-copied files in the prefix", [], leftovers)


# ------------------------------------------------------------------ suite --


class Suite:
    def __init__(self, binary, artifacts, keep, use_wm, update=None, fake_portal=None):
        self.binary = binary
        self.fake_portal = fake_portal  # the portal stand-in of the theme scenarios; None skips them
        self.update = update  # the update scenario's build, key and sources; None skips it
        self.artifacts = artifacts
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="voskel-e2e-")
        self.server = XServer(self.root, use_wm)
        self.display = None
        self.x = None
        self.running = []
        self.cleanups = []  # further processes of a scenario (servers, programs it did not launch)

    def start(self):
        self.display = self.server.start()
        self.x = XClient(self.display, self.server.wm is not None)
        # Park the pointer in a corner that no window reaches, so that no
        # hover tooltip shows up as a stray window of the program.
        self.x.run("mousemove", "--sync", "1279", "1023", check=False)

    def sandbox(self, name):
        return Sandbox(self.root, name)

    def launch(self, box, *args, cwd=None, binary=None, env=None):
        program = Program(self, box, args, cwd, binary, env)
        self.running.append(program)
        return program

    def screenshot(self, app, name):
        os.makedirs(self.artifacts, exist_ok=True)
        target = os.path.join(self.artifacts, name)
        # The window title can be right while the last paint is still on its
        # way; a shot of an empty frame is useless to a reviewer, so retake it
        # until two in a row agree.
        previous = None
        deadline = time.monotonic() + STEP_TIMEOUT
        while time.monotonic() < deadline:
            shot = subprocess.run(["import", "-window", str(app.main), "-frame", "png:-"],
                                  env=self.x.env, capture_output=True, timeout=STEP_TIMEOUT).stdout
            if shot and shot == previous:
                break
            previous = shot
            time.sleep(0.3)
        if previous:
            with open(target, "wb") as f:
                f.write(previous)
            print(f"    screenshot: {target}")

    def end_scenario(self):
        for program in self.running:
            program.stop()
        self.running = []
        for cleanup in reversed(self.cleanups):
            cleanup()
        self.cleanups = []

    def close(self):
        self.end_scenario()
        self.server.stop()
        if self.keep:
            print(f"e2e: kept {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the voskel executable")
    parser.add_argument("--artifacts", help="folder for the screenshot (default: <binary dir>/test-artifacts)")
    parser.add_argument("--only", action="append", default=[],
                        help="run only scenarios whose name contains this text (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    parser.add_argument("--no-wm", action="store_true", help="run without a window manager")
    parser.add_argument("--update-binary", help="the program built for the update scenario (tests/voskel_update_e2e)")
    parser.add_argument("--update-key", help="the minisign secret key that program trusts")
    parser.add_argument("--source-dir", help="the source tree (its scripts build and sign the release)")
    parser.add_argument("--fake-portal", help="the desktop portal's stand-in (tests/voskel_fake_portal)")
    options = parser.parse_args()

    binary = os.path.abspath(options.binary)
    if not os.access(binary, os.X_OK):
        print(f"e2e: {binary} is not an executable", file=sys.stderr)
        return 2
    artifacts = options.artifacts or os.path.join(os.path.dirname(binary), "test-artifacts")
    chosen = [(n, f) for n, f in SCENARIOS if not options.only or any(o in n for o in options.only)]

    update = None
    if options.update_binary and options.update_key and options.source_dir:
        update = {"binary": os.path.abspath(options.update_binary), "key": os.path.abspath(options.update_key),
                  "source": os.path.abspath(options.source_dir)}
    fake_portal = os.path.abspath(options.fake_portal) if options.fake_portal else None
    suite = Suite(binary, artifacts, options.keep, not options.no_wm, update, fake_portal)
    passed, failed = 0, []
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        suite.start()
        print(f"e2e: {binary} on display {suite.display}"
              f" ({'openbox' if suite.server.wm else 'no window manager'})")
        for name, func in chosen:
            started = time.monotonic()
            try:
                func(suite)
            except Failure as e:
                failed.append(name)
                print(f"FAIL  {name}\n    {e}")
                if suite.running:
                    # The launch that was running when the scenario failed.
                    print("    program output:\n" + "\n".join(
                        "      " + line for line in suite.running[-1].output().splitlines()))
            except Exception:
                failed.append(name)
                print(f"ERROR {name}\n" + traceback.format_exc())
            else:
                passed += 1
                print(f"ok    {name} ({time.monotonic() - started:.1f} s)")
            finally:
                last_seen.clear()
                suite.end_scenario()
    finally:
        suite.close()
    print(f"{passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
