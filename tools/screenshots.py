#!/usr/bin/env python3
"""Takes the pictures of docs/ from the real programs under a virtual X server (Xvfb).

  main-window.png    the call list with calls of every status
  details-data.png   the details dialog of a call: its decoded message, note and mark
  details-error.png  the details dialog of a reception error: its error text
  tray-balloon.png   a call announced by the tray icon while the window is hidden

The window starts hidden and capturing (-h) with a call log written here that holds calls of
each status the log keeps; one more call comes live from `ringtrace-cli simulate` through a
pseudo-terminal and is announced in the tray; a second start brings the window back, and one
call is marked "Можно удалить" from its context menu. Everything runs in a temporary folder of its own
(settings, runtime folder, display), so the user's settings are never touched.

Needs: Xvfb, trayer, xdotool, ImageMagick's import (Debian: xvfb trayer xdotool imagemagick)
and a build of both programs.

  python3 tools/screenshots.py [--build build/release] [--out docs]
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

# The part of the screen around the tray (top right) where the balloon shows.
BALLOON_CROP = "400x110+624+0"
# Where the call list's rows lie in the main window (pixels), for a click on one.
ROW_TOP, ROW_HEIGHT = 88, 19

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


# ---- the call log: "FskLog" and the records, as the programs store them ----

def param(pid, value):
    data = value.encode("cp1251")
    return bytes([pid, len(data)]) + data


def call_setup(body):
    message = bytes([0x80, len(body)]) + body
    return message + bytes([(-sum(message)) & 0xFF])


def packed(day, month, year, hour, minute):
    return year | (month << 12) | (day << 16) | (hour << 21) | (minute << 26)


def record(status, base, when, data, note="", error_text=None):
    if error_text is not None:
        part, count = error_text.encode("cp1251") + b"\0", 0
    else:
        part, count = data, len(data)
    body = part + note.encode("cp1251") + b"\0"
    return struct.pack("<HBBIH", 10 + len(body), status, base, packed(*when), count) + body


def sample_log():
    day = (23, 12, 2026)
    received = call_setup(param(1, "12230812") + param(2, "84951234567") +
                          param(7, "ИВАНОВ ИВАН"))
    noted = call_setup(param(1, "12230940") + param(2, "84957654321") + param(7, "СИДОРОВ П"))
    redirected = call_setup(param(1, "12231005") + param(26, "5550101"))
    damaged = bytearray(call_setup(param(1, "12231130") + param(2, "84993332211")))
    damaged[6] ^= 0x10  # one bit lost on the line: the checksum no longer adds up
    forgettable = call_setup(param(1, "12231215") + param(2, "89161112233"))
    withheld = call_setup(param(1, "12231302") + param(4, "P"))
    return (b"FskLog" +
            record(1, 1, day + (8, 12), received) +
            record(2, 1, day + (9, 40), noted, "Перезвонить после обеда") +
            record(3, 3, day + (10, 5), redirected) +
            record(4, 4, day + (11, 30), bytes(damaged)) +
            record(5, 1, day + (12, 15), forgettable) +
            record(1, 1, day + (13, 2), withheld))


# ---- the display and the programs ----

class Session:
    def __init__(self, build, out):
        self.build = os.path.abspath(build)
        self.out = os.path.abspath(out)
        self.tmp = tempfile.mkdtemp(prefix="rt-shots-")
        self.procs = []
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.display = ":%d" % (90 + os.getpid() % 100)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=self.tmp,
                        XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                        XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8", QT_QPA_PLATFORM="xcb")
        for name in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"):
            self.env.pop(name, None)
        self.gui = os.path.join(self.build, "src/app/ringtrace")
        self.cli = os.path.join(self.build, "src/cli/ringtrace-cli")

    def start(self, args, **kw):
        proc = subprocess.Popen(args, env=self.env, cwd=self.tmp, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kw)
        self.procs.append(proc)
        return proc

    def run(self, args):
        return subprocess.run(args, env=self.env, cwd=self.tmp, check=True,
                              capture_output=True, text=True).stdout

    def stop(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(15)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def close(self):
        for proc in reversed(self.procs):
            self.stop(proc)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args]).strip()

    def window(self, name, timeout=20):
        """The id of the visible window with this title, once it is mapped."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                time.sleep(0.7)  # the first paint
                return found[-1]
            time.sleep(0.1)
        raise RuntimeError("no window %r appeared" % name)

    def gone(self, name, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                                  env=self.env, capture_output=True, text=True).stdout.split():
                return
            time.sleep(0.1)
        raise RuntimeError("window %r stayed" % name)

    def shoot(self, target, name, crop=None):
        path = os.path.join(self.out, name)
        args = ["import", "-window", target]
        if crop:
            args += ["-crop", crop]
        self.run(args + ["+repage", "-strip", path])
        print("wrote", os.path.relpath(path, ROOT))

    def key(self, *keys):
        """Keys pressed in the window that has the focus."""
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(0.25)


def take(session):
    os.makedirs(session.out, exist_ok=True)
    log = os.path.join(session.tmp, "Logged.fsk")
    with open(log, "wb") as f:
        f.write(sample_log())

    session.start(["Xvfb", session.display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"])
    deadline = time.time() + 20
    while not os.path.exists("/tmp/.X11-unix/X" + session.display[1:]):
        if time.time() > deadline:
            raise RuntimeError("Xvfb did not start")
        time.sleep(0.1)
    # A desktop-coloured background, and a tray (XEmbed) along the top right.
    if shutil.which("xsetroot"):
        session.run(["xsetroot", "-solid", "#3a6ea5"])
    session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                   "--height", "24", "--tint", "0xdddddd", "--transparent", "true",
                   "--alpha", "0", "--SetDockType", "true"])

    # The line: a pty that plays one call once the window opens it.
    line = os.path.join(session.tmp, "line")
    sim = session.start([session.cli, "simulate", "--pty", "--link", line, "--number",
                         "84950001122", "--name", "ПЕТРОВА", "--date", "12231420",
                         "--linger", "60000"])
    deadline = time.time() + 20
    while not os.path.exists(line):
        if time.time() > deadline:
            raise RuntimeError("simulate made no pty")
        time.sleep(0.05)
    session.run([session.cli, "ports", "map", "COM7", line])
    config = os.path.join(session.tmp, "config", "ringtrace", "ringtrace.ini")
    with open(config, "a") as f:
        # The default log, ./Logged.fsk in the folder the window runs in.
        f.write("\n[Settings]\nCOM%20port=COM7\nLog%20file=./Logged.fsk\n")

    # Started hidden, capturing: the call from the line is announced by the tray icon.
    title = "FSK-определитель номера"
    session.start([session.gui, "-h"])
    time.sleep(8)  # start, the simulated call (seizure, mark, message at 1200 baud), the balloon
    session.shoot("root", "tray-balloon.png", BALLOON_CROP)

    # A second start brings the window back, the new call at the top of the list.
    session.start([session.gui])
    main = session.window(title)
    focus_list(session, main)
    # The withheld call, second from the top, marked "Можно удалить" from its context menu.
    session.key("Home", "Down", "shift+F10")
    menu_pick(session, 4)
    session.key("Home")
    time.sleep(0.5)
    session.shoot(main, "main-window.png")

    # The details of the noted call (its decoded message and note), then of the reception error.
    for row, picture in ((5, "details-data.png"), (3, "details-error.png")):
        # No window manager gives the focus back after a dialog: a click on the row.
        session.xdotool("mousemove", "--window", main, 100,
                        ROW_TOP + row * ROW_HEIGHT + ROW_HEIGHT // 2)
        session.xdotool("click", 1)
        time.sleep(0.3)
        session.key("Return")
        details = session.window("Детализация")
        session.shoot(details, picture)
        session.key("Escape")
        session.gone("Детализация")


def focus_list(session, main):
    """Clicks into the call list, below the controls at the top of the window."""
    geometry = session.xdotool("getwindowgeometry", "--shell", main)
    values = dict(line.split("=") for line in geometry.splitlines())
    session.xdotool("mousemove", "--window", main, int(values["WIDTH"]) // 2,
                    int(values["HEIGHT"]) - 20)
    session.xdotool("click", 1)
    time.sleep(0.3)


def menu_pick(session, position):
    """Picks the entry at position (1 = first) of the open context menu."""
    time.sleep(0.4)
    for _ in range(position):
        session.xdotool("key", "--clearmodifiers", "Down")
        time.sleep(0.15)
    session.xdotool("key", "--clearmodifiers", "Return")
    time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs"))
    args = parser.parse_args()
    for tool in ("Xvfb", "trayer", "xdotool", "import"):
        if not shutil.which(tool):
            sys.exit("screenshots: %s is missing (apt-get install xvfb trayer xdotool imagemagick)"
                     % tool)
    session = Session(args.build, args.out)
    try:
        take(session)
    finally:
        session.close()


if __name__ == "__main__":
    main()
