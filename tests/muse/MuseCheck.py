#!/usr/bin/python3
"""Run by tests/muse/run-muse-check.sh: the simulated-units build in MusE 4, on JACK's dummy driver,
under Xvfb, once with the track's automation in Touch and once in Write.

Each of those runs writes a project (one audio track with the plug-in and its window open), starts
MusE on it with the unit driver preloaded (tests/ardour/UnitDriver.cpp), links the plug-in to a simulated
unit, starts JACK's transport, moves INPUT on the unit 25 times and drags INPUT's slider in the
plug-in's window with XTest pointer events (xdotool), stops the transport, saves with Ctrl+S and
quits with Ctrl+Q. It checks that JACK's transport moved all along, that MusE saved and quit in
time and did not crash, and that the saved project holds INPUT's moves as automation.

Two more runs ("Remove") put the plug-in on two tracks, the first one's window open and the
second one's closed, then open, remove the second one's from its track's effect rack (context
menu, Remove) while the transport rolls, and check that MusE still saves (without the removed
plug-in) and quits.

Arguments: scratch folder, LXVST folder (the build only), unit driver library. Every process it
starts is listed in <scratch>/pids (so the shell script can end them should this one be killed)
and ended before it returns. Prints one line per check and "MUSE CHECK: PASS" or "MUSE CHECK:
FAIL" at the end.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import threading
import time

scratch, pluginDir, driverLib = sys.argv[1], sys.argv[2], sys.argv[3]
pluginSo = os.path.join(pluginDir, "libKrOlvexSim.so")
driverDir = os.path.join(scratch, "driver")
failures = 0


def log(text):
    print(text, flush=True)


def check(ok, what):
    global failures
    log(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures += 1
    return ok


def waitUntil(seconds, condition, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


# ---------------------------------------------------------------- processes

children = []


def start(name, args, env=None, **kw):
    out = open(os.path.join(scratch, name + ".log"), "w")
    p = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True, **kw)
    children.append(p)
    with open(os.path.join(scratch, "pids"), "a") as f:
        f.write("%d\n" % p.pid)
    return p


servers = {}   # Xvfb and jackd, by name


def state(p):
    return "runs" if p.poll() is None else "ended (status %s)" % p.returncode


def threadStates(pid):
    """Each thread of a process as "name state wait-channel", for the log when it does not answer."""
    states = []
    try:
        tasks = sorted(os.listdir("/proc/%d/task" % pid), key=int)
    except OSError:
        return states
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
            with open("/proc/%d/task/%s/wchan" % (pid, tid)) as f:
                wchan = f.read().strip() or "-"
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        states.append("%s %s %s" % (name, stat[stat.rindex(")") + 2], wchan))
    return states


def end(p, grace=5.0):
    """Ends p and its process group: SIGTERM, then SIGKILL after grace seconds."""
    if p.poll() is None:
        try:
            os.killpg(p.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            p.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()


def endAll():
    for p in reversed(children):
        end(p, 3.0)


def onSignal(signum, frame):
    raise SystemExit("MUSE CHECK: ended by signal %d" % signum)


signal.signal(signal.SIGTERM, onSignal)
signal.signal(signal.SIGINT, onSignal)

# ---------------------------------------------------------------- JACK transport (libjack through ctypes)


class Jack:
    def __init__(self):
        self.lib = ctypes.CDLL("libjack.so.0")
        self.lib.jack_client_open.restype = ctypes.c_void_p
        self.lib.jack_get_current_transport_frame.restype = ctypes.c_uint32
        self.lib.jack_get_current_transport_frame.argtypes = [ctypes.c_void_p]
        self.lib.jack_transport_query.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.jack_transport_start.argtypes = [ctypes.c_void_p]
        self.lib.jack_transport_stop.argtypes = [ctypes.c_void_p]
        self.lib.jack_transport_locate.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        status = ctypes.c_int(0)
        # JackNoStartServer: the script's own server only.
        self.client = self.lib.jack_client_open(b"kr-check-transport", 1, ctypes.byref(status))

    def ok(self):
        return bool(self.client)

    def frame(self):
        return self.lib.jack_get_current_transport_frame(self.client)

    def rolling(self):
        return self.lib.jack_transport_query(self.client, None) == 1

    def play(self):
        self.lib.jack_transport_start(self.client)

    def stop(self):
        self.lib.jack_transport_stop(self.client)

    def locate(self, frame):
        self.lib.jack_transport_locate(self.client, frame)


class TransportWatch(threading.Thread):
    """Samples JACK's transport frame every 50 ms; longestStall() is the longest time (seconds) the
    frame stood still while the transport was asked to roll."""

    def __init__(self, jack):
        super().__init__(daemon=True)
        self.jack = jack
        self.samples = []   # (monotonic time, frame)
        self.lock = threading.Lock()
        self.running = True

    def run(self):
        while self.running:
            sample = (time.monotonic(), self.jack.frame())
            with self.lock:
                self.samples.append(sample)
            time.sleep(0.05)

    def frameAt(self, when):
        with self.lock:
            before = [f for t, f in self.samples if t <= when]
        return before[-1] if before else 0

    def longestStall(self, start, stop):
        with self.lock:
            samples = [(t, f) for t, f in self.samples if start <= t <= stop]
        longest, since, last = 0.0, None, None
        for t, f in samples:
            if last is None or f != last:
                since, last = t, f
            longest = max(longest, t - since)
        return longest

    def advanced(self, start, stop):
        return self.frameAt(stop) - self.frameAt(start)


class GuiThreadWatch(threading.Thread):
    """Samples a process's main thread (MusE's GUI thread, which is the plug-in's message thread
    while its window is open) every 10 ms: how long it waited for a core and for the disk. The
    plug-in hands the unit's values to the host on that thread; where it cannot run, values that
    follow each other within the wait reach the host as the latest one."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.running = True
        self.samples = []   # (monotonic time, state letter, ns waited for a core so far)

    def sample(self):
        try:
            with open("/proc/%d/task/%d/stat" % (self.pid, self.pid)) as f:
                stat = f.read()
            with open("/proc/%d/task/%d/schedstat" % (self.pid, self.pid)) as f:
                waited = int(f.read().split()[1])
        except (OSError, ValueError, IndexError):
            return None
        return (time.monotonic(), stat[stat.rindex(")") + 2], waited)

    def run(self):
        while self.running:
            s = self.sample()
            if s is not None:
                self.samples.append(s)
            time.sleep(0.01)

    def stop(self):
        self.running = False
        self.join()

    def summary(self):
        """Seconds waited for a core, seconds seen in an uninterruptible wait (state D: the disk,
        most often), and the longest stretch in which it was kept from running (each sample
        interval mostly spent in one of the two)."""
        if len(self.samples) < 2:
            return "no samples"
        waitedCore = (self.samples[-1][2] - self.samples[0][2]) / 1e9
        disk = longest = stretch = 0.0
        for (t0, _, w0), (t1, state, w1) in zip(self.samples, self.samples[1:]):
            kept = state == "D" or (w1 - w0) / 1e9 >= 0.5 * (t1 - t0)
            if state == "D":
                disk += t1 - t0
            stretch = stretch + (t1 - t0) if kept else 0.0
            longest = max(longest, stretch)
        return ("%.2f s waiting for a core, %.2f s in uninterruptible (disk) waits, longest stretch kept from running %.2f s"
                % (waitedCore, disk, longest))


# ---------------------------------------------------------------- X: windows, keys and the pointer (XTest through xdotool)

xenv = dict(os.environ)


def xdo(*args, timeout=10):
    try:
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=xenv, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout if r.returncode == 0 else None


def findWindow(pattern):
    out = xdo("search", "--onlyvisible", "--name", pattern)
    ids = out.split() if out else []
    return ids[0] if ids else None


def listWindows():
    """The names of the visible windows, for the log when one is missing."""
    out = xdo("search", "--onlyvisible", "--name", ".") or ""
    return [xdo("getwindowname", w) or "?" for w in out.split()]


def windowOrigin(window):
    out = xdo("getwindowgeometry", "--shell", window)
    if not out:
        return None
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def sendKeys(window, keys):
    """Focuses window (there is no window manager) and types keys through XTest."""
    return xdo("windowfocus", "--sync", window) is not None and xdo("key", "--clearmodifiers", keys) is not None


# ---------------------------------------------------------------- the unit driver

lastId = 0


def ask(request, timeout):
    global lastId
    lastId += 1
    tmp = os.path.join(driverDir, "request.tmp")
    with open(tmp, "w") as f:
        f.write("%d %s\n" % (lastId, request))
    os.rename(tmp, os.path.join(driverDir, "request"))
    prefix = "%d " % lastId
    reply = [None]

    def answered():
        try:
            with open(os.path.join(driverDir, "reply")) as f:
                line = f.readline().strip()
        except OSError:
            return False
        if line.startswith(prefix):
            reply[0] = line[len(prefix):]
            os.remove(os.path.join(driverDir, "reply"))
            return True
        return False

    waitUntil(timeout, answered, 0.01)
    return reply[0]


def moveValues(count, first, step):
    return [10 + ((first - 10 + i * step) % 181) for i in range(count)]


# ---------------------------------------------------------------- the project

TRACK = "Olvex"
INPUT_ID = 0x1000 + 1   # the first rack slot's controller for the plug-in's parameter 1, INPUT LEVEL
AUTOMATION = {"Touch": 2, "Write": 3}


def controller(cid, cur, colour):
    return '      <controller id="%d" cur="%s" color="%s" visible="0">\n        </controller>\n' % (cid, cur, colour)


def trackXml(name, automation, windowOpen):
    return ("    <wavetrack>\n      <name>%s</name>\n      <channels>2</channels>\n      <automation>%d</automation>\n"
            '      <plugin label="KR Olvex" channel="2">\n        <nativegui>%d</nativegui>\n'
            '        <nativeGeometry x="40" y="40" w="752" h="645"></nativeGeometry>\n      </plugin>\n'
            % (name, automation, 1 if windowOpen else 0)
            + controller(0, 1, "#ff0000") + controller(1, 0, "#ff0000") + controller(2, 0, "#0000ff")
            + "      </wavetrack>\n")


def writeProject(path, mode, tracks=None):
    """A project with the plug-in on each track of tracks [(name, window open)], by default one
    track TRACK with its window open; every track in mode's automation."""
    tracks = tracks or [(TRACK, True)]
    routes = "".join(
        '    <Route channel="%d">\n      <source name="Out 1"/>\n      <dest type="1" name="system:playback_%d"/>\n      </Route>\n'
        % (c, c + 1) for c in range(2))
    project = (
        '<?xml version="1.0"?>\n<muse version="3.3">\n  <song>\n'
        "    <automation>1</automation>\n    <cpos>0</cpos>\n    <master>1</master>\n    <loop>0</loop>\n"
        "    <record>0</record>\n    <len>7680000</len>\n    <follow>0</follow>\n    <sampleRate>48000</sampleRate>\n"
        "    <AudioOutput>\n      <name>Out 1</name>\n      <channels>2</channels>\n      <automation>0</automation>\n"
        + controller(0, 1, "#ff0000") + controller(1, 0, "#ff0000") + controller(2, 0, "#0000ff")
        + "      </AudioOutput>\n"
        + "".join(trackXml(name, AUTOMATION[mode], windowOpen) for name, windowOpen in tracks)
        + routes
        + "".join('    <Route>\n      <source name="%s"/>\n      <dest name="Out 1"/>\n      </Route>\n' % name
                  for name, _ in tracks)
        + "    </song>\n  </muse>\n")
    with open(path, "w") as f:
        f.write(project)


def pluginsOnTracks(path):
    """{track name: number of plug-ins} in a saved project."""
    with open(path) as f:
        text = f.read()
    return {m.group(1): m.group(2).count("<plugin ")
            for m in re.finditer(r"<wavetrack>\s*<name>([^<]*)</name>(.*?)</wavetrack>", text, re.S)}


def isSaved(path, before):
    """Whether MusE has written the project again since before (a modification time) and finished."""
    try:
        if os.stat(path).st_mtime_ns == before:
            return False
        with open(path) as f:
            return f.read().rstrip().endswith("</muse>")
    except OSError:
        return False


def recordedEvents(path):
    """INPUT's automation events in a saved project: [(frame, value)]."""
    with open(path) as f:
        text = f.read()
    m = re.search(r'<controller id="%d"[^>]*>(.*?)</controller>' % INPUT_ID, text, re.S)
    if not m:
        return []
    return [(int(a), float(b)) for a, b in re.findall(r"(\d+)\s+([-+0-9.eE]+)\s*,", m.group(1))]


CTRL_Q = 0x04000000 + 0x51   # Qt::CTRL + Qt::Key_Q


def writeConfig():
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "MusE", "MusE")
    os.makedirs(folder, exist_ok=True)
    # No "Did you know?" nor splash screen; MusE follows JACK's transport; Ctrl+Q quits (MusE has
    # no key for it by default).
    with open(os.path.join(folder, "MusE-seq.cfg"), "w") as f:
        f.write('<?xml version="1.0"?>\n<muse version="3.3">\n  <configuration>\n'
                "    <didYouKnow>0</didYouKnow>\n    <showSplashScreen>0</showSplashScreen>\n"
                "    <warnOnFileVersions>0</warnOnFileVersions>\n    <useJackTransport>1</useJackTransport>\n"
                "    <timebaseMaster>0</timebaseMaster>\n    <autoSave>0</autoSave>\n"
                "    <shortcuts>\n      <quit>%d</quit>\n      </shortcuts>\n"
                "    </configuration>\n  </muse>\n" % CTRL_Q)


# ---------------------------------------------------------------- one run


INPUT_X, INPUT_Y = 1 + 64, 25 + 250 + 1 + 49   # INPUT slider's centre in the plug-in's window
MIN_UNIT_RECORDED = 15
MOVE_PERIOD_MS = 160
STALL_LIMIT = 2.0   # seconds JACK's transport may stand still while rolling


def startMuse(name, project):
    """MusE on the project, with the unit driver preloaded."""
    env = dict(os.environ)
    env.update({"LD_PRELOAD": driverLib, "KR_UNIT_DRIVER_DIR": driverDir, "KR_UNIT_DRIVER_SO": pluginSo,
                "KR_UNIT_DRIVER_PROGRAM": "/muse"})
    # -j JACK, -J never start a server, -F no MIDI ports; -p -S -I -2: no LADSPA, MESS, DSSI nor LV2.
    return start(name, ["muse", "-j", "-J", "-F", "-p", "-S", "-I", "-2", project], env=env)


def quitAndCheck(main, muse, mode):
    """Ctrl+Q, which waits for MusE's audio thread to stop the sequencer: MusE must end, cleanly."""
    ask("quit", 2)
    quitAsked = sendKeys(main, "ctrl+q")
    try:
        status = muse.wait(20) if quitAsked else None
    except subprocess.TimeoutExpired:
        status = None
    check(status is not None, mode + ": MusE quit within 20 s of Ctrl+Q")
    if status is not None:
        check(status == 0, "%s: MusE ended cleanly (exit status %d)" % (mode, status))


def endAndCheck(muse, mode):
    """Ends a MusE still running; one that ended on a signal of its own crashed."""
    if muse.poll() is None:
        end(muse)
    if muse.returncode is not None and muse.returncode < 0 and muse.returncode != -signal.SIGTERM and muse.returncode != -signal.SIGKILL:
        check(False, "%s: MusE ended on signal %d" % (mode, -muse.returncode))


def museWindow(muse, pattern, seconds, what):
    """The window whose name matches pattern, checked (what) to show within seconds; None, with
    the windows there are listed, when it does not."""
    found = [None]

    def shown():
        found[0] = findWindow(pattern)
        return found[0] is not None

    if not check(waitUntil(seconds, shown, 0.25), what):
        log("      windows: %s; MusE %s; Xvfb %s" % ([n.strip() for n in listWindows()], state(muse), state(servers["xvfb"])))
        return None
    return found[0]


def rollFromStart(jack, mode):
    """JACK's transport from frame 0, checked to roll."""
    jack.locate(0)
    time.sleep(0.3)
    jack.play()
    return check(waitUntil(5, jack.rolling), mode + ": JACK's transport rolling")


def run(mode, jack, watch, firstValue):
    log("--- %s" % mode)
    project = os.path.join(scratch, "%s.med" % mode.lower())
    writeProject(project, mode)
    for name in ("request", "reply", "request.tmp", "reply.tmp"):
        try:
            os.remove(os.path.join(driverDir, name))
        except OSError:
            pass

    muse = startMuse("muse-" + mode.lower(), project)

    try:
        main = museWindow(muse, "^MusE Project: ", 30, mode + ": MusE's main window is up")
        editor = main and museWindow(muse, "^%s:KR Olvex" % TRACK, 15, mode + ": the plug-in's window is open")
        if not editor:
            return

        check(ask("single-unit", 5) == "ok", mode + ": one simulated unit attached")
        if not check(waitUntil(10, lambda: ask("is-open", 2) == "1"), mode + ": the plug-in claimed and opened the unit"):
            return
        time.sleep(1.0)

        if not rollFromStart(jack, mode):
            return
        rollStart = time.monotonic()

        # 25 moves in two runs, then time for the gesture to end. The plug-in hands each to MusE at
        # MusE's next idle call of its window (20 a second); moves MOVE_PERIOD_MS apart leave a few
        # of those between two moves, so that a GUI thread held up for an idle call or two on a
        # busy machine does not merge two moves into the later one.
        guiWatch = GuiThreadWatch(muse.pid)
        guiWatch.start()
        first = ask("move-input 10 %d %d 23" % (MOVE_PERIOD_MS, firstValue), 20)
        last = ask("move-input 15 %d %d 23" % (MOVE_PERIOD_MS, 10 + (firstValue - 10 + 10 * 23) % 181), 20)
        check(first is not None and last is not None, mode + ": the unit moved INPUT")
        time.sleep(1.5)

        # A drag of INPUT's slider with the pointer: 40 pixels up in 10 steps, 60 ms apart.
        origin = windowOrigin(editor)
        dragFrames = None
        if check(origin is not None, mode + ": the plug-in's window has a place on the screen"):
            x, y = origin[0] + INPUT_X, origin[1] + INPUT_Y
            dragStart = time.monotonic()
            ok = xdo("mousemove", "--sync", x, y) is not None and xdo("mousedown", 1) is not None
            for i in range(1, 11):
                time.sleep(0.06)
                ok = ok and xdo("mousemove", "--sync", x, y - 4 * i) is not None
            time.sleep(0.06)
            ok = ok and xdo("mouseup", 1) is not None
            time.sleep(1.5)
            dragFrames = (watch.frameAt(dragStart), watch.frameAt(time.monotonic()))
            check(ok, mode + ": pointer dragged INPUT in the plug-in's window")

        guiWatch.stop()
        log("      %s: MusE's GUI thread during the moves: %s" % (mode, guiWatch.summary()))
        rollEnd = time.monotonic()
        stall = watch.longestStall(rollStart, rollEnd)
        advanced = watch.advanced(rollStart, rollEnd)
        check(stall < STALL_LIMIT and advanced > 0,
              "%s: JACK's transport kept moving (%d frames in %.1f s, longest stand-still %.1f s)"
              % (mode, advanced, rollEnd - rollStart, stall))

        jack.stop()
        check(waitUntil(5, lambda: not jack.rolling()), mode + ": JACK's transport stopped")
        time.sleep(1.0)

        if not check(muse.poll() is None, mode + ": MusE still running after the moves"):
            return

        # MusE answers: it saves the project (its GUI thread) ...
        before = os.stat(project).st_mtime_ns
        saved = sendKeys(main, "ctrl+s") and waitUntil(15, lambda: isSaved(project, before), 0.1)
        if not check(saved, mode + ": MusE saved the project (Ctrl+S answered within 15 s)"):
            log("      MusE does not answer; its threads (name, state, waiting in):")
            for line in threadStates(muse.pid):
                log("        " + line)
            return
        else:
            events = recordedEvents(project)
            unit = set(moveValues(25, firstValue, 23))
            matched = {b for b in unit for _, v in events if abs(v - b / 200.0) < 0.003}
            log("      %s: %d events for INPUT, holding %d of the unit's 25 values" % (mode, len(events), len(matched)))
            if not check(len(matched) >= MIN_UNIT_RECORDED,
                         "%s: at least %d of the unit's moves are recorded in INPUT's automation" % (mode, MIN_UNIT_RECORDED)):
                log("      the unit's values in order: %s" % moveValues(25, firstValue, 23))
                log("      recorded (frame, value x 200): %s" % [(f, round(v * 200)) for f, v in events])
            if dragFrames is not None:
                inDrag = [e for e in events if dragFrames[0] <= e[0] <= dragFrames[1] and all(abs(e[1] - b / 200.0) >= 0.003 for b in unit)]
                log("      %s: %d events for INPUT from the drag (frames %d..%d)" % (mode, len(inDrag), dragFrames[0], dragFrames[1]))
                # At the frames JACK's transport was at during the drag: MusE's position followed it.
                check(len(inDrag) >= 3, mode + ": the pointer drag is recorded in INPUT's automation, where JACK's transport was")

        # ... and quits, which waits for its audio thread to stop the sequencer.
        quitAndCheck(main, muse, mode)
    finally:
        endAndCheck(muse, mode)


# ---------------------------------------------------------------- removing one of two instances

SECOND = "Second"
# Relative to MusE's main window, in a fresh configuration on Xvfb's 1280x1024 screen: the second
# track's name in the arranger's track list, and, once that track is selected (the arranger then
# shows one more tool bar), the first slot of the effect rack in the track's strip on the left.
SECOND_TRACK_NAME_AT = (239, 183)
RACK_SLOT_AT = (20, 197)


def removeRun(jack, secondWindowOpen):
    """Two tracks hold the plug-in, the first one's window open, the second one's as given. The
    second's is removed from its effect rack (context menu, Remove) while JACK's transport rolls:
    MusE closes it on its audio thread while its GUI thread waits for that thread. MusE must
    answer, save and quit."""
    mode = "Remove, its own window %s" % ("open" if secondWindowOpen else "closed")
    log("--- %s" % mode)
    project = os.path.join(scratch, "remove-%d.med" % secondWindowOpen)
    writeProject(project, "Touch", [(TRACK, True), (SECOND, secondWindowOpen)])
    muse = startMuse("muse-remove-%d" % secondWindowOpen, project)

    try:
        main = museWindow(muse, "^MusE Project: ", 30, mode + ": MusE's main window is up")
        editor = main and museWindow(muse, "^%s:KR Olvex" % TRACK, 15, mode + ": the first plug-in's window is open")
        if not editor:
            return
        second = secondWindowOpen and museWindow(muse, "^%s:KR Olvex" % SECOND, 15, mode + ": the second plug-in's window is open")
        if secondWindowOpen and not second:
            return

        # The plug-ins' windows away from the track list and the strip.
        xdo("windowmove", "--sync", editor, 560, 300)
        if secondWindowOpen:
            xdo("windowmove", "--sync", second, 520, 0)
        origin = windowOrigin(main)
        if not check(origin is not None, mode + ": MusE's main window has a place on the screen"):
            return

        if not rollFromStart(jack, mode):
            return
        time.sleep(1.0)

        def at(point):
            return origin[0] + point[0], origin[1] + point[1]

        # Select the second track, open its rack slot's menu and take Remove (Change, Move Down,
        # Remove: Move Up is disabled in the first slot).
        ok = xdo("mousemove", "--sync", *at(SECOND_TRACK_NAME_AT)) is not None and xdo("click", 1) is not None
        time.sleep(1.0)
        ok = ok and xdo("mousemove", "--sync", *at(RACK_SLOT_AT)) is not None and xdo("click", 3) is not None
        time.sleep(0.5)
        ok = ok and xdo("key", "Down", "Down", "Down", "Return") is not None
        check(ok, mode + ": the second track's plug-in removed through its rack menu")
        time.sleep(1.5)

        if not check(muse.poll() is None, mode + ": MusE still running after the removal"):
            return
        jack.stop()

        before = os.stat(project).st_mtime_ns
        saved = sendKeys(main, "ctrl+s") and waitUntil(15, lambda: isSaved(project, before), 0.1)
        if not check(saved, mode + ": MusE saved the project (Ctrl+S answered within 15 s)"):
            log("      MusE does not answer; its threads (name, state, waiting in):")
            for line in threadStates(muse.pid):
                log("        " + line)
            return
        plugins = pluginsOnTracks(project)
        check(plugins == {TRACK: 1, SECOND: 0},
              "%s: the saved project holds the first track's plug-in and not the second's (%s)" % (mode, plugins))

        quitAndCheck(main, muse, mode)
    finally:
        endAndCheck(muse, mode)


def main():
    os.makedirs(driverDir, exist_ok=True)
    # This script's own group first: should it be left behind by a killed parent, it goes too.
    with open(os.path.join(scratch, "pids"), "a") as f:
        f.write("%d\n" % os.getpgid(0))
    writeConfig()

    # Xvfb on a display it picks itself.
    r, w = os.pipe()
    xvfb = servers["xvfb"] = start("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], pass_fds=(w,))
    os.close(w)
    display = b""
    with os.fdopen(r, "rb") as f:
        display = f.readline().strip()
    if display.isdigit():
        os.environ["DISPLAY"] = xenv["DISPLAY"] = ":" + display.decode()
    if not check(display.isdigit() and waitUntil(5, lambda: xdo("getdisplaygeometry") is not None, 0.1),
                 "Xvfb started and takes connections"):
        log("      Xvfb %s" % state(xvfb))
        return

    # JACK's dummy driver, not real time, under a server name of its own.
    jackd = start("jackd", ["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "1024"])
    jack = [None]

    def connected():
        if jackd.poll() is not None:
            return True
        j = Jack()
        if j.ok():
            jack[0] = j
            return True
        return False

    if not check(waitUntil(10, connected, 0.2) and jack[0] is not None, "JACK's dummy driver running"):
        return
    watch = TransportWatch(jack[0])
    watch.start()

    firstValue = 20
    for mode in ("Touch", "Write"):
        run(mode, jack[0], watch, firstValue)
        firstValue += 7
        if jackd.poll() is not None:
            check(False, "jackd ended (status %d)" % jackd.returncode)
            break
    for secondWindowOpen in (False, True):
        if jackd.poll() is None:
            removeRun(jack[0], secondWindowOpen)
    watch.running = False


try:
    main()
finally:
    endAll()
    log("MUSE CHECK: " + ("PASS" if failures == 0 else "FAIL"))
    # The JACK client is never closed: with a stuck server, closing would wait for it.
    sys.stdout.flush()
    os._exit(0 if failures == 0 else 1)
