#!/usr/bin/env python3
"""dbtap's window on a desktop, as a person meets it: the real program on an
X server with a window manager, worked with real key presses (xdotool) and
read back through the clipboard (xclip) and the window manager's view of it
(xwininfo, xprop, screenshots).

    desktop.py linux PROGRAM           build/app/dbtap (Qt, on X)
    desktop.py wine DBTAP_EXE READ_WINDOW_EXE
                                       dbtap.exe under Wine ($WINE), its
                                       windows managed by the window manager

Runs on the X server of $DISPLAY (1280 x 800, 96 dpi, no window manager of its
own), in a network namespace of its own: dbtap binds 3051 and relays to 3050,
where a listener of this script takes the requests. For every window manager
of WINDOW_MANAGERS, in turn:
  - starts: the program started again and again, some starts while the
    machine is kept busy; each window must come to the outer size and place of
    the design (client area plus the frame the window manager reports), and
    stay there;
  - session (one start): the keys table (what Ctrl+A, Ctrl+Shift+A,
    Ctrl+Alt+A and a plain A select and type, read back with Ctrl+C), typing
    on the last line before a trace line arrives, and a trace line arriving
    while the user has selected text (the selection goes, the view shows the
    end: screenshots compared); under Wine, the window sized by the user
    (the log fills its client area at every size);
  - under Wine, and one window manager, the start-up show states (start /min,
    start /max): the window ends minimised with its task bar entry, or
    maximised, never hidden.
Prints what it read back; exits 1 on the first fault, naming it. A missing
tool is a fault, not a reason to skip.
"""
import faulthandler
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from xdr_bytes import i32  # noqa: E402

TOOLS = ["xdotool", "xclip", "xprop", "xwininfo", "import", "compare"]
WINDOW_MANAGERS = ["openbox", "fluxbox", "icewm"]
SCREEN = (1280, 800)
OUTER = (389, 268)  # the design's outer size at 96 dpi
PLACE = ((SCREEN[0] - OUTER[0]) // 2, (SCREEN[1] - OUTER[1]) // 2)
# Starts checked for placement, per window manager, idle; as many again while
# the machine is busy. A start of dbtap.exe under Wine takes a few seconds.
IDLE_STARTS = {"linux": 4, "wine": 2}
BUSY_LOOPS = 2  # one per core
TRACE_LINE = "op_void"  # what a request of operation 0 is traced as
NOTHING = "<nothing copied>"  # the clipboard before a Ctrl+C that copies nothing
LIMIT_SECONDS = 600  # for one program, every window manager
SERVER_PORT = 3050
DBTAP_PORT = 3051


class Fault(Exception):
    pass


def run(*command, check=True):
    done = subprocess.run(command, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise Fault("%s failed: %s" % (" ".join(command), done.stderr.strip()))
    return done.stdout


def wait_for(what, seconds, step=0.1):
    """The first true value of what(), or None once `seconds` have passed."""
    end = time.monotonic() + seconds
    while True:
        value = what()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


# --- The window manager's view of a window -----------------------------------

def visible_window(name):
    found = run("xdotool", "search", "--onlyvisible", "--name", name, check=False).split()
    return found[0] if found else None


def window_pid(window):
    text = run("xprop", "-id", window, "_NET_WM_PID", check=False)
    return int(text.split("=")[1]) if "=" in text else None


def frame_extents(window):
    """(left, right, top, bottom) as the window manager reports them, or None."""
    text = run("xprop", "-id", window, "_NET_FRAME_EXTENTS", check=False)
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=")[1].split(","))


def client_rect(window):
    """The window's client area: left, top, width, height on the screen."""
    fields = {}
    for line in run("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        fields[key] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]))


def outer_rect(window):
    """Client area plus frame, or None while no frame is reported."""
    frame = frame_extents(window)
    if frame is None:
        return None
    left, right, top, bottom = frame
    x, y, width, height = client_rect(window)
    return (x - left, y - top, width + left + right, height + top + bottom)


def window_states(window):
    text = run("xprop", "-id", window, "WM_STATE", "_NET_WM_STATE", check=False)
    states = set()
    for line in text.splitlines():
        if "window state:" in line:
            states.add(line.split(":")[1].strip())  # Normal, Iconic, Withdrawn
        elif line.startswith("_NET_WM_STATE(ATOM)"):
            states.update(a.strip() for a in line.split("=")[1].split(",") if a.strip())
    return states


def task_bar_entry(window):
    """The states of the window the window manager lists for a task bar for
    the program of `window` (the window itself, or one that owns it), or None."""
    text = run("xprop", "-root", "_NET_CLIENT_LIST", check=False)
    listed = [w.strip() for w in text.split("#")[1].split(",")] if "#" in text else []
    pid = window_pid(window)
    for entry in listed:
        states = window_states(entry)
        if window_pid(entry) == pid and "_NET_WM_STATE_SKIP_TASKBAR" not in states:
            return states
    return None


def settled_rect(window, measure, seconds=2.5, steady=10):
    """Samples measure(window) for `seconds`: the rectangle it ends at, once it
    has stood there for `steady` samples, and every rectangle seen after it
    first came there (a window that grows or shrinks on its own shows here)."""
    samples = []
    end = time.monotonic() + seconds
    while time.monotonic() < end or len(samples) < steady:
        samples.append(measure(window))
        time.sleep(0.1)
    final = samples[-1]
    first = samples.index(final)
    return final, set(samples[first:]), samples[first:].count(final) >= steady


# --- Keys and the clipboard ----------------------------------------------------

def keys(window, *names):
    """Presses keys as a person does, in the window that has the focus."""
    run("xdotool", "key", "--clearmodifiers", *names)


def put_clipboard(text):
    """Owns the clipboard with TEXT, and returns once the X server says so: xclip
    may take the selection only after it has returned, and a copy read before
    that would still be the program's earlier one."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    if not wait_for(lambda: clipboard() == text, 5):
        raise Fault("the clipboard does not hold %r: %r" % (text, clipboard()))


def clipboard():
    return run("xclip", "-o", "-selection", "clipboard", check=False).replace("\r\n", "\n")


def copied(window, seconds=1.0):
    """What Ctrl+C copies from the window now: NOTHING when nothing is selected."""
    put_clipboard(NOTHING)
    keys(window, "ctrl+c")
    return wait_for(lambda: clipboard() != NOTHING and clipboard(), seconds) or NOTHING


def whole_text(window):
    keys(window, "ctrl+a")
    text = copied(window, seconds=3)
    keys(window, "ctrl+End")  # the selection goes, the caret at the end
    return "" if text == NOTHING else text


def screenshot(window, path):
    run("import", "-window", window, path)
    return path


def differing_pixels(first, second):
    done = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                          capture_output=True, text=True)
    return int(float(done.stderr.split()[0]))


# --- Requests through dbtap ------------------------------------------------------

class Server:
    """The database server's stand-in on 127.0.0.1:3050: counts what it gets."""

    def __init__(self):
        self.received = 0
        self.lock = threading.Lock()
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", SERVER_PORT))
        listener.listen(16)
        threading.Thread(target=self.serve, args=(listener,), daemon=True).start()

    def serve(self, listener):
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=self.take, args=(conn,), daemon=True).start()

    def take(self, conn):
        with conn:
            while True:
                block = conn.recv(65536)
                if not block:
                    return
                with self.lock:
                    self.received += len(block)


def trace_lines(server, count):
    """`count` requests, one block each (each reaches the server before the
    next is sent), so dbtap traces `count` lines."""
    with socket.create_connection(("127.0.0.1", DBTAP_PORT), timeout=10) as client:
        for _ in range(count):
            before = server.received
            client.sendall(i32(0))
            if not wait_for(lambda: server.received >= before + 4, 10, step=0.01):
                raise Fault("a request was not relayed to the server")


# --- The programs ---------------------------------------------------------------

class Program:
    """One way of starting dbtap; start() returns its window once it is shown."""

    def __init__(self, platform, paths):
        self.platform = platform
        self.paths = paths

    def command(self, show=None):
        if self.platform == "linux":
            return [self.paths[0]]
        wine = os.environ["WINE"]
        if show is None:
            return [wine, self.paths[0]]
        return [wine, "start", show, "/unix", self.paths[0]]

    def start(self, show=None, seconds=30):
        if visible_window("^MainForm$"):
            raise Fault("a window of an earlier start is still there")
        subprocess.Popen(self.command(show), stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
        # A start minimised shows no window; its task bar entry comes instead.
        seen = wait_for(lambda: self.any_window(), seconds)
        if not seen:
            raise Fault("no window within %d s of starting %s" % (seconds, self.platform))
        return seen

    def any_window(self):
        found = run("xdotool", "search", "--name", "^MainForm$", check=False).split()
        return next((w for w in found if window_pid(w)), None)

    def stop(self, window):
        pid = window_pid(window)
        if pid:
            try:
                os.kill(pid, signal.SIGKILL if self.platform == "wine" else signal.SIGTERM)
            except ProcessLookupError:
                pass
        if not wait_for(lambda: not self.any_window() and not listening(DBTAP_PORT), 20):
            raise Fault("the %s program does not end" % self.platform)

    def win32_view(self):
        """The window as Windows sees it (read_window.exe)."""
        text = run(os.environ["WINE"], self.paths[1], "MainForm")
        view = {}
        for line in text.replace("\r", "").splitlines():
            key, _, value = line.partition(": ")
            view[key] = tuple(int(v) for v in value.split()) if key != "state" else value
        return view


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


# --- The checks ------------------------------------------------------------------

def check_start(program, wm, load):
    expected = PLACE + OUTER
    window = program.start()
    final, seen, steady = settled_rect(window, outer_rect)
    line = "%s %-7s %-4s outer %s" % (program.platform, wm, load, final)
    if program.platform == "wine":
        # Wine gives the window manager the client area of the Windows window
        # to frame, with a frame of its own: the client area must stand where
        # it is in a Windows window of the design's size and place.
        view = program.win32_view()
        window_x, window_y, width, height = view["window"]
        client_x, client_y, client_width, client_height = view["client"]
        shown = client_rect(window)
        line += ", client %s of a Windows window %dx%d" % (shown, width, height)
        wanted = (PLACE[0] + client_x - window_x, PLACE[1] + client_y - window_y,
                  client_width, client_height)
        if (width, height) != OUTER or shown != wanted:
            raise Fault("%s: expected the client at %s" % (line, wanted))
        expected = final if final is not None else "a framed window"
    states = window_states(window)
    line += ", " + " ".join(sorted(s.replace("_NET_WM_STATE_", "") for s in states))
    print(line, flush=True)
    if "Normal" not in states or states & {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT"}:
        raise Fault("%s: not shown normally" % line)
    if task_bar_entry(window) is None:
        raise Fault("%s: no task bar entry" % line)
    if final != expected or len(seen) != 1 or not steady:
        raise Fault("%s: expected %s, standing still; after first coming there it was %s"
                    % (line, expected, sorted(seen, key=str)))
    return window


def busy():
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(BUSY_LOOPS)]


def check_starts(program, wm):
    for load in ["idle", "busy"]:
        loops = busy() if load == "busy" else []
        try:
            for _ in range(IDLE_STARTS[program.platform]):
                program.stop(check_start(program, wm, load))
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()


def activate(window):
    run("xdotool", "windowactivate", "--sync", window, check=False)
    run("xdotool", "windowfocus", "--sync", window, check=False)
    time.sleep(0.3)


# What each key selects and types, on a log holding one trace line.
KEYS_TABLE = [
    # keys, selected, text after
    ("ctrl+a", "whole", "unchanged"),
    ("ctrl+shift+a", NOTHING, "unchanged"),
    ("ctrl+alt+a", NOTHING, "unchanged"),
    ("a", NOTHING, "a typed"),
]


def check_keys(window, text):
    print("  keys table (%r in the log):" % text)
    for key, selected, after in KEYS_TABLE:
        keys(window, "ctrl+End")
        got = copied(window, seconds=1.0 if selected == NOTHING else 3)
        if got != NOTHING:
            raise Fault("something is selected before %s: %r" % (key, got))
        keys(window, key)
        got = copied(window, seconds=1.0 if selected == NOTHING else 3)
        now = whole_text(window)
        want_selected = text if selected == "whole" else NOTHING
        want_text = text + "a" if after == "a typed" else text
        print("    %-13s selected %-18r text %r" % (key, got, now))
        if got != want_selected or now != want_text:
            raise Fault("%s: selected %r and text %r, expected %r and %r"
                        % (key, got, now, want_selected, want_text))
        text = now
    return text


def check_session(program, server, workdir):
    """Keys, typing, and trace lines arriving, in one start."""
    window = program.start()
    settled_rect(window, outer_rect, seconds=0.5, steady=1)
    activate(window)
    trace_lines(server, 1)
    text = TRACE_LINE + "\n"
    if not wait_for(lambda: whole_text(window) == text, 5):
        raise Fault("the trace line is not in the log: %r" % whole_text(window))
    text = check_keys(window, text)

    # Typing on the last line, then a trace line: the typed text keeps its line.
    run("xdotool", "type", "--delay", "50", "typed")
    # xdotool returns once X has the keys; a busy program may take them later.
    if not wait_for(lambda: whole_text(window) == text + "typed", 10):
        raise Fault("typing on the last line gave %r" % whole_text(window))
    trace_lines(server, 1)
    want = text + "typed\n" + TRACE_LINE
    typed = wait_for(lambda: whole_text(window) == want, 5)
    print("  typed, then a trace line: %r" % whole_text(window))
    if not typed:
        raise Fault("typing then a trace line gave %r, expected %r" % (whole_text(window), want))

    # A selection far from the end, then a trace line: the selection goes,
    # the selected text stays, and the view shows the end.
    keys(window, "Return")
    trace_lines(server, 30)
    before = want + "\n" + (TRACE_LINE + "\n") * 30
    if not wait_for(lambda: whole_text(window) == before, 10):
        raise Fault("30 trace lines after Return gave %r" % whole_text(window))
    keys(window, "ctrl+Home", "shift+Down", "shift+Down")
    selected = copied(window, seconds=3)
    top = screenshot(window, os.path.join(workdir, "top.png"))
    trace_lines(server, 1)
    time.sleep(0.5)
    arrived = screenshot(window, os.path.join(workdir, "arrived.png"))
    still_selected = copied(window)
    keys(window, "ctrl+End")
    time.sleep(0.5)
    end = screenshot(window, os.path.join(workdir, "end.png"))
    after = whole_text(window)
    moved, at_end = differing_pixels(top, end), differing_pixels(arrived, end)
    print("  selected %r, then a trace line: selected afterwards %r; the view differs"
          " from the end's by %d pixels (from the top's by %d)"
          % (selected, still_selected, at_end, moved))
    if selected != "\n".join(before.split("\n")[:2]) + "\n":
        raise Fault("Ctrl+Home, Shift+Down twice selected %r of %r" % (selected, before))
    if still_selected != NOTHING:
        raise Fault("the selection %r stayed when a trace line arrived" % still_selected)
    if after != before + TRACE_LINE + "\n":
        raise Fault("the log changed otherwise: %r" % after[len(before) - 40:])
    if moved < 1000 or at_end > 100:  # the caret blinks: a few pixels
        raise Fault("the view does not show the end after the trace line")
    if program.platform == "wine":
        check_log_follows_size(program, window)
    program.stop(window)


def sized_view(program, size):
    """The window as Windows sees it, once its client area has `size`."""
    view = program.win32_view()
    return view if view["client"][2:] == size else None


def check_log_follows_size(program, window):
    """The user sizes the window, larger then smaller: the log fills the
    client area each time, as Windows sees them (dbtap.exe)."""
    for size in [(640, 480), (300, 200)]:
        run("xdotool", "windowsize", "--sync", window, str(size[0]), str(size[1]))
        view = wait_for(lambda: sized_view(program, size), 10, step=0.5)
        if not view:
            raise Fault("sized to %s, the window's client area is %s"
                        % (size, program.win32_view()["client"]))
        print("  sized to %s: client %s, log %s" % (size, view["client"], view.get("log")),
              flush=True)
        if view.get("log") != view["client"]:
            raise Fault("sized to %s, the log %s does not fill the client area %s"
                        % (size, view.get("log"), view["client"]))


def check_show_states(program):
    """dbtap.exe started minimised or maximised, as a shortcut asks."""
    for show, want in [("/min", "minimised"), ("/max", "maximised")]:
        window = program.start(show)
        time.sleep(2)
        states = window_states(window)
        entry = task_bar_entry(window)
        view = program.win32_view()
        print("wine start %s: Windows says %s; X: window %s, task bar entry %s"
              % (show, view["state"], sorted(states), entry and sorted(entry)), flush=True)
        if entry is None:
            raise Fault("start %s: no task bar entry" % show)
        if want == "minimised" and not ("Iconic" in entry and "Iconic" in states):
            raise Fault("start /min: the window is not minimised (%s)" % sorted(entry))
        if want == "maximised" and not ({"_NET_WM_STATE_MAXIMIZED_VERT",
                                         "_NET_WM_STATE_MAXIMIZED_HORZ", "Normal"} <= states
                                        and view["state"] == "maximised"):
            raise Fault("start /max: the window is not maximised (%s)" % sorted(states))
        program.stop(window)


class WindowManager:
    """A window manager with a home folder of its own, so that it neither reads
    nor writes the user's settings; fluxbox is told to leave the background
    alone (setting it fails on a bare X server, and says so in a window)."""

    SETTINGS = {"fluxbox": (".fluxbox/overlay", "background: none\n")}

    def __init__(self, name, workdir):
        home = os.path.join(workdir, name)
        path, text = self.SETTINGS.get(name, (None, None))
        os.makedirs(os.path.join(home, os.path.dirname(path or "")), exist_ok=True)
        if path:
            with open(os.path.join(home, path), "w") as settings:
                settings.write(text)
        self.process = subprocess.Popen([name], env=dict(os.environ, HOME=home),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "window id" in run("xprop", "-root",
                                                    "_NET_SUPPORTING_WM_CHECK", check=False), 30):
            raise Fault("%s does not come up" % name)
        time.sleep(0.5)

    def stop(self):
        self.process.terminate()  # fluxbox may not heed it
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    faulthandler.dump_traceback_later(LIMIT_SECONDS, exit=True)  # never stuck
    platform, paths = sys.argv[1], sys.argv[2:]
    missing = [tool for tool in TOOLS + WINDOW_MANAGERS if shutil.which(tool) is None]
    if missing:
        raise Fault("missing tools: %s (scripts/deps.sh desktop)" % " ".join(missing))
    program = Program(platform, paths)
    server = Server()
    starts = 0
    with tempfile.TemporaryDirectory() as workdir:
        for name in WINDOW_MANAGERS:
            wm = WindowManager(name, workdir)
            try:
                check_starts(program, name)
                starts += 2 * IDLE_STARTS[platform]
                print("%s under %s:" % (platform, name), flush=True)
                check_session(program, server, workdir)
                starts += 1
                if platform == "wine" and name == WINDOW_MANAGERS[0]:
                    check_show_states(program)
                    starts += 2
            finally:
                wm.stop()
    print("desktop %s: %d starts checked under %s, half of the placement starts busy"
          % (platform, starts, ", ".join(WINDOW_MANAGERS)))


if __name__ == "__main__":
    try:
        main()
    except Fault as fault:
        print("desktop: %s" % fault, file=sys.stderr)
        sys.exit(1)
