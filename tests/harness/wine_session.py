#!/usr/bin/env python3
"""The Wine sessions of a build folder: the keeper of one, and the look-ups that the
shell side (wine-session.sh) needs.

A session has a kind ("tests", "demo" or "bench"), a Wine prefix of its own in the
build folder and a display of its own (Xvfb when DISPLAY is not set). Its keeper holds
the kind's lock for as long as it lives, starts the display, makes or repairs the
prefix and keeps one idle Windows program (the anchor) running so that Wine's own
background programs start once. It ends everything of the session when it is told to
(TERM, INT or HUP), when the run that opened it (its owner) is gone, or when a step of
its start fails or takes longer than its bound.

Every process that the keeper starts carries SKV_WINE_SESSION=<prefix> in its
environment, and every Wine process of the prefix carries WINEPREFIX=<prefix>: that,
not a pid written down somewhere, is how the processes of a session are found, so that
nothing of another session, kind or build folder is ever signalled. The keeper's lock
descriptor and the anchor's input reach none of its children: a keeper killed hard
frees the lock at once, its anchor sees the end of its input and ends, and the next
keeper of the kind ends whatever else is left.

  wine_session.py keep KIND BUILD OWNER_PID wait|refuse
        the keeper; its standard output is the report that the opener reads:
        "waiting HOLDER", "refused HOLDER", messages, then the session's environment
        ("env NAME=VALUE" lines) and "ready"; end of input without "ready" means that
        the session did not start
  wine_session.py find KIND BUILD
        prints the environment of the live session ("env NAME=VALUE" lines) when it
        was opened by an ancestor of this process; exit 1 when there is none
  wine_session.py stop KIND BUILD keeper PID START | owner PID
        ends that keeper's session (the one a shell started, or the one that the
        process PID opened) and prints what the keeper reported while ending; exit 1
        when there was no such session
  wine_session.py processes KIND BUILD
        the session's processes still running, as "pid command" lines
  wine_session.py starts PID...
        "pid start" for each of the processes that still runs (the one reader of a
        process's start time for the shell side and the checks)
"""
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import time
import traceback

MARK = "SKV_WINE_SESSION"
DEVNULL = subprocess.DEVNULL
# The keeper's standard error is its log (see Keeper.keep).
LOG = 2

# The prefix's own settings: key, value name, and the value as a .reg file writes it
# ("-" deletes it).
# - Wine's window management off: under a bare X server Wine otherwise waits 2 s
#   whenever a window is hidden;
# - no crash dialog, so a crashed program ends with its exception code instead of waiting;
# - fonts as on Windows: Wine's own fonts (Debian's fonts-wine: Tahoma for "MS Shell Dlg",
#   Marlett for the caption's symbols) from the folder where that package puts them,
#   which Debian's Wine does not search by itself; and the dialog font "MS UI Gothic",
#   which is not there, replaced by a font with Latin, Cyrillic, Japanese and Korean
#   glyphs (Debian's fonts-wqy-microhei) instead of one without those scripts.
PREFIX_SETTINGS = [
    (r"HKEY_CURRENT_USER\Software\Wine\X11 Driver", "Managed", '"N"'),
    (r"HKEY_CURRENT_USER\Software\Wine\WineDbg", "ShowCrashDialog", "dword:00000000"),
    (r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger", "-"),
    (r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Auto", '"0"'),
    (r"HKEY_CURRENT_USER\Software\Wine\Fonts", "Path", r'"Z:\\usr\\share\\wine\\fonts"'),
    (r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements", "MS UI Gothic", '"WenQuanYi Micro Hei"'),
]

# Bounds, in seconds, of the steps of a start (under emulation a new prefix takes
# minutes, and any other Wine step, the save of the prefix's settings included, can
# take far longer than on a quiet machine), of each wait while a session ends, and of
# a keeper's own end when a run stops it.
PREFIX_CREATION_LIMIT = 900
WINE_STEP_LIMIT = 120
DISPLAY_LIMIT = 10
END_LIMIT = 3
KEEPER_END_LIMIT = 15
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
CLOSE_IGNORES = ENDING_SIGNALS + (signal.SIGQUIT, signal.SIGTSTP)


class Stop(Exception):
    """Told to end (a signal), or the owner is gone."""


class Failure(Exception):
    """A step of the start failed; the message says which and why."""


def prefix_of(kind, build):
    return os.path.join(build, "wineprefix" if kind == "tests" else "wineprefix-" + kind)


def wine_variables(prefix):
    # No Mono or Gecko installers: neither is needed, and their prompts would block.
    # Debian's Wine keeps a small folder for the server of each prefix in
    # /run/user/UID/wine where that folder exists (a desktop login), and under TMPDIR
    # otherwise: in the build folder then, it goes with it. Every program of the session
    # needs the same TMPDIR, or it would not find the session's server and would start
    # another. Nothing selects the /run/user folder but its existence.
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "TMPDIR": os.path.join(os.path.dirname(prefix), "tmp")}


def session_environment(prefix, display):
    """What a program needs to run in the session, as the report gives it."""
    return ["env %s=%s" % item for item in sorted(dict(wine_variables(prefix), DISPLAY=display).items())]


def session_file(kind, build, extension):
    return os.path.join(build, "wine-%s.%s" % (kind, extension))


def stat_fields(path):
    """The fields of PATH/stat after the command's name: the state first."""
    try:
        with open(path + "/stat", encoding="latin-1") as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def live_thread(pid):
    """The /proc folder that shows a running process: its own, or that of one of its
    threads when its first thread has ended and others run on (Wine programs under
    emulation have been seen so; the process's own folder then shows an ended process
    without command line or environment). None when it has ended, even if not yet
    reaped."""
    folder = "/proc/%s" % pid
    fields = stat_fields(folder)
    if not fields:
        return None
    if fields[0] not in ("Z", "X"):
        return folder
    try:
        threads = os.listdir(folder + "/task")
    except OSError:
        return None
    for thread in threads:
        fields = stat_fields("%s/task/%s" % (folder, thread))
        if fields and fields[0] not in ("Z", "X"):
            return "%s/task/%s" % (folder, thread)
    return None


def process_start(pid):
    """The start time of a running process (a pid and its start time name one process
    for good); None when it has ended, even if not yet reaped."""
    fields = stat_fields("/proc/%s" % pid)
    return fields[19] if fields and live_thread(pid) else None


def running(pid, start):
    return bool(pid) and process_start(pid) == start


def describe_end(code):
    """How a program ended, from its exit status as subprocess gives it."""
    if code < 0:
        try:
            return "signal %s" % signal.Signals(-code).name
        except ValueError:
            return "signal %d" % -code
    return "exit code %d" % code


def describe(error):
    """An error that ended a step, in a few words."""
    if isinstance(error, OSError) and error.strerror:
        return "%s: %s" % (error.filename, error.strerror) if error.filename else error.strerror
    return "%s: %s" % (type(error).__name__, error)


def process_command(pid):
    try:
        with open("%s/cmdline" % live_thread(pid), "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
    except OSError:
        return ""


def session_processes(prefix):
    """(pid, command) of every process of the session still running."""
    marked = ("%s=%s" % (MARK, prefix)).encode()
    wine = ("WINEPREFIX=%s" % prefix).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        folder = live_thread(entry)
        if folder is None:
            continue
        try:
            exe = os.path.basename(os.readlink(folder + "/exe"))
            with open(folder + "/environ", "rb") as environ:
                variables = environ.read().split(b"\0")
        except OSError:
            continue  # gone, or a kernel thread
        if marked in variables or (exe.startswith(("wine", "qemu-i386")) and wine in variables):
            found.append((int(entry), process_command(entry)))
    return found


def kill_all(processes):
    for pid, _ in processes:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def read_record(kind, build):
    record = {}
    try:
        with open(session_file(kind, build, "session"), encoding="utf-8") as file:
            for line in file:
                key, _, value = line.rstrip("\n").partition("=")
                record[key] = value.split()
    except OSError:
        pass
    return record


def describe_holder(kind, build):
    owner = read_record(kind, build).get("owner")
    if owner and running(*owner):
        return "pid %s: %s" % (owner[0], process_command(owner[0]))
    return "a run that is still starting or ending"


class Keeper:
    def __init__(self, kind, build, owner, mode):
        self.kind, self.build, self.mode = kind, build, mode
        self.owner = (owner, process_start(owner))
        self.prefix = prefix_of(kind, build)
        self.record = session_file(kind, build, "session")
        self.stopping = False
        self.xvfb = None
        self.anchor = None
        # What the keeper is doing: named when an error ends the start.
        self.step = "taking the lock of the %s session" % kind

    # --- reporting -------------------------------------------------------------------
    @staticmethod
    def say(line):
        """To the opener until the session is ready; from then on, standard output is
        the log that whoever ends the session prints."""
        try:
            print(line, flush=True)
        except OSError:
            pass

    # --- being told to end -----------------------------------------------------------
    def on_signal(self, *_):
        if not self.stopping:
            self.stopping = True
            raise Stop()

    def check_owner(self):
        if not running(*self.owner) and not self.stopping:
            self.stopping = True
            raise Stop()

    def pause(self, seconds):
        time.sleep(seconds)
        self.check_owner()

    # --- steps with bounds -----------------------------------------------------------
    def run(self, args, limit, what):
        """Runs one step to its end; gives its exit code. What the step prints goes to
        the log, where it explains a failure; the step that encloses it is named again
        once it has ended."""
        enclosing, self.step = self.step, what
        process = subprocess.Popen(args, stdin=DEVNULL, stdout=LOG, stderr=LOG)
        deadline = time.monotonic() + limit
        try:
            while True:
                try:
                    code = process.wait(timeout=0.25)
                    self.step = enclosing
                    return code
                except subprocess.TimeoutExpired:
                    if time.monotonic() > deadline:
                        raise Failure("%s did not finish within %d s" % (what, limit))
                    self.check_owner()
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    # --- the session -----------------------------------------------------------------
    def take_lock(self):
        self.lock = open(session_file(self.kind, self.build, "lock"), "a")
        waiting = False
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                pass
            if not waiting:
                holder = describe_holder(self.kind, self.build)
                if self.mode == "refuse":
                    self.say("refused " + holder)
                    return False
                self.say("waiting " + holder)
                waiting = True
            self.pause(0.2)

    def write_record(self, display=""):
        keeper = os.getpid()
        lines = ["keeper=%d %s" % (keeper, process_start(keeper)),
                 "owner=%s %s" % self.owner, "display=" + display]
        with open(self.record + ".new", "w", encoding="utf-8") as file:
            file.write("\n".join(lines) + "\n")
        os.replace(self.record + ".new", self.record)

    def end_left_over(self):
        self.step = "ending what an earlier session left running"
        # Holding the lock, no other run of this kind is using the prefix: whatever
        # still runs of it is left by a keeper that was killed.
        self.end_named(session_processes(self.prefix),
                       "wine-session: ended what an earlier session of this kind left running:",
                       "wine-session:   ")

    def end_named(self, processes, heading, indent):
        """Kills the processes, named under the heading (to the opener before the session
        is ready, to the log after)."""
        if processes:
            self.say(heading)
            for pid, command in processes:
                self.say("%s%d %s" % (indent, pid, command))
        kill_all(processes)

    def start_display(self):
        if os.environ.get("DISPLAY"):
            return
        self.step = "starting the virtual display (Xvfb)"
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=DEVNULL, stdout=LOG, stderr=LOG)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + DISPLAY_LIMIT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.25)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            self.check_owner()
        os.close(read_end)
        if not number.strip().isdigit():
            # The end of its pipe without a number: Xvfb has ended, or is ending.
            try:
                code = self.xvfb.wait(timeout=END_LIMIT if time.monotonic() < deadline else 0)
            except subprocess.TimeoutExpired:
                raise Failure("Xvfb did not start within %d s" % DISPLAY_LIMIT)
            raise Failure("Xvfb ended with %s before it gave its display number" % describe_end(code))
        os.environ["DISPLAY"] = ":" + number.decode().strip()

    def settings_text(self):
        lines, previous = ["REGEDIT4", ""], None
        for key, name, data in PREFIX_SETTINGS:
            if key != previous:
                if previous:
                    lines.append("")
                lines.append("[%s]" % key)
                previous = key
            lines.append('"%s"=%s' % (name, data))
        return "\r\n".join(lines + ["", ""])

    def prepare_prefix(self):
        """Makes the prefix once and writes its settings. The marker .skv-ready holds the
        settings last written and read back: a prefix with other settings (an older build
        folder) gets the current ones written into it without being made anew."""
        self.step = "preparing the Wine prefix %s" % self.prefix
        text = self.settings_text()
        settings = self.prefix + "-settings.reg"
        with open(settings, "w", encoding="ascii", newline="") as file:
            file.write(text)
        marker = os.path.join(self.prefix, ".skv-ready")
        try:
            with open(marker, encoding="ascii", newline="") as file:
                if file.read() == text:
                    return
        except OSError:
            # No marker: a prefix that was never finished. Made anew.
            shutil.rmtree(self.prefix, ignore_errors=True)
            self.say("wine-session: creating the Wine prefix %s" % self.prefix)
            code = self.run(["wineboot", "-i"], PREFIX_CREATION_LIMIT, "wineboot (making the Wine prefix)")
            if code != 0:
                raise Failure("wineboot could not create the Wine prefix %s (exit code %d)" % (self.prefix, code))
        else:
            self.say("wine-session: writing the current settings into the Wine prefix %s" % self.prefix)
        code = self.run(["wine", "regedit", "/S", "Z:" + settings.replace("/", "\\")],
                        WINE_STEP_LIMIT, "regedit (writing the prefix's settings)")
        if code != 0:
            raise Failure("regedit could not import %s into %s" % (settings, self.prefix))
        # Only what the server has saved to the prefix's files counts. It saves them as it
        # ends, which it does by itself once regedit, its last program, has ended; ending
        # it from here could cut the save short on a slow machine.
        self.run(["wineserver", "-w"], WINE_STEP_LIMIT, "the Wine server (saving the prefix's settings as it ends)")
        self.step = "reading back the settings saved in the Wine prefix %s" % self.prefix
        missing = self.settings_missing()
        if missing:
            raise Failure("\n".join(
                ["the settings written into %s were not there when read back; the prefix is not "
                 "marked ready and gets them written again on its next use. Missing:" % self.prefix]
                + missing))
        self.step = "marking the Wine prefix %s ready" % self.prefix
        shutil.copyfile(settings, marker + ".new")
        os.replace(marker + ".new", marker)

    def settings_missing(self):
        """The settings that are not as written in the registry files of the prefix,
        which the server saved when it ended."""
        saved = {}
        for root, name in (("HKEY_CURRENT_USER", "user.reg"), ("HKEY_LOCAL_MACHINE", "system.reg")):
            key = None
            try:
                with open(os.path.join(self.prefix, name), encoding="utf-8", errors="replace") as file:
                    for line in file:
                        if line.startswith("["):
                            key = (root + "\\" + line[1:line.rindex("]")].replace("\\\\", "\\")).lower()
                            saved.setdefault(key, set())
                        elif key and line.startswith('"'):
                            saved[key].add(line.rstrip("\n"))
            except OSError:
                pass
        missing = []
        for key, name, data in PREFIX_SETTINGS:
            values = saved.get(key.lower(), set())
            if data == "-":
                if any(value.startswith('"%s"=' % name) for value in values):
                    missing.append("%s\\%s (still set)" % (key, name))
            elif '"%s"=%s' % (name, data) not in values:
                missing.append("%s\\%s" % (key, name))
        return missing

    def start(self):
        self.step = "writing the session's record %s" % self.record
        self.write_record()
        self.end_left_over()
        self.step = "making the folder %s" % os.environ["TMPDIR"]
        os.makedirs(os.environ["TMPDIR"], exist_ok=True)
        self.start_display()
        self.prepare_prefix()
        # The anchor: a program waiting for a line on an input that only this keeper
        # holds. It ends when the session ends, or when the keeper goes, however it goes.
        self.step = "starting the session's idle Windows program"
        self.anchor = subprocess.Popen(["wine", "cmd", "/c", "set /p anchor="], stdin=subprocess.PIPE,
                                       stdout=DEVNULL, stderr=LOG)
        # One short program run to its end: by then Wine's background programs are up.
        self.run(["wine", "cmd", "/c", "exit"], WINE_STEP_LIMIT, "the first Windows program of the session")
        if self.anchor.poll() is not None:
            raise Failure("the Wine session's idle program ended at once")
        self.step = "writing the session's record %s" % self.record
        self.write_record(os.environ["DISPLAY"])

    def end_wine(self):
        """Ends every Wine process of the session: the prefix's server is told to end
        (`wineserver -k`, which ends its programs), a command given END_LIMIT seconds.
        Then the session's Wine processes get up to END_LIMIT seconds more to end, and
        at most a second once the server is no longer among them. Whatever is left then,
        the server included, is killed and named. A server killed here may not have
        saved the registry: nothing of a session's end needs to be kept, and the
        prefix's own settings were saved when it was prepared."""
        if os.path.isdir(self.prefix):
            try:
                subprocess.run(["wineserver", "-k"], stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL,
                               timeout=END_LIMIT)
            except (subprocess.TimeoutExpired, OSError):
                pass
        xvfb = self.xvfb.pid if self.xvfb else 0

        def wine_left():
            return [(pid, command) for pid, command in session_processes(self.prefix) if pid != xvfb]
        # The programs end soon after their server; a second is their grace.
        deadline, grace = time.monotonic() + END_LIMIT, None
        left = wine_left()
        while left and time.monotonic() < min(deadline, grace or deadline):
            if grace is None and not any("wineserver" in command for _, command in left):
                grace = time.monotonic() + 1
            time.sleep(0.1)
            left = wine_left()
        self.end_named(left, "ended processes of the session that outlived its server:", "  ")

    def end(self):
        """Ends every process of the session."""
        self.stopping = True
        for number in ENDING_SIGNALS:
            signal.signal(number, signal.SIG_IGN)
        if self.anchor:
            self.anchor.stdin.close()
        self.end_wine()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=2)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        if self.anchor and self.anchor.poll() is None:
            self.anchor.kill()
        try:
            os.remove(self.record)
        except OSError:
            pass

    def fail(self, error, log=None):
        """Says why the start failed, in a line that names the step, and names the log
        when it holds more (a traceback, a program's messages)."""
        if isinstance(error, Failure):
            self.say("wine-session: %s" % error)
        else:
            self.say("wine-session: %s failed: %s" % (self.step, describe(error)))
        try:
            if log and os.path.getsize(log) > 0:
                self.say("wine-session: more in %s" % log)
        except OSError:
            pass

    def keep(self):
        for number in ENDING_SIGNALS:
            signal.signal(number, self.on_signal)
        log = session_file(self.kind, self.build, "log")
        try:
            if self.owner[1] is None or not self.take_lock():
                return 1
            # The log: what the steps of the start print, then what the session's end
            # reports, which whoever ends the session prints. A new file, not the last
            # one emptied: a run that is ending the session before this one may still be
            # reading that one's log. Appended to, by the keeper and by the programs
            # that it starts, so that emptying it keeps every writer at its end.
            self.step = "opening the session's log %s" % log
            with open(log + ".new", "a", encoding="utf-8") as file:
                os.dup2(file.fileno(), LOG)
            os.replace(log + ".new", log)
        except Stop:
            return 1
        except Exception as error:
            self.fail(error)
            return 1
        os.environ.update(wine_variables(self.prefix))
        os.environ[MARK] = self.prefix
        try:
            self.start()
            # What the start printed explains nothing once it has succeeded, and would
            # be printed as the session ends.
            os.ftruncate(LOG, 0)
            for line in session_environment(self.prefix, os.environ["DISPLAY"]):
                self.say(line)
            self.say("ready")
            os.dup2(LOG, 1)
            while True:
                self.pause(0.5)
        except Stop:
            return 0
        except Failure as failure:
            self.fail(failure, log)
            return 1
        except Exception as error:
            # A missing program, a refused permission, a full disk: the opener's terminal
            # gets the step and the reason, the log the whole traceback.
            traceback.print_exc()
            sys.stderr.flush()
            self.fail(error, log)
            return 1
        finally:
            self.end()


def find(kind, build):
    record = read_record(kind, build)
    if not record.get("keeper") or not running(*record["keeper"]) or not record.get("display"):
        return 1
    owner = record.get("owner")
    pid = os.getpid()
    while pid > 1:
        if [str(pid), process_start(pid)] == owner:
            print("\n".join(session_environment(prefix_of(kind, build), record["display"][0])))
            return 0
        pid = parent(pid)
    return 1


def parent(pid):
    """The parent's pid of a running process; 0 when it cannot be read."""
    try:
        with open("/proc/%d/status" % pid, encoding="latin-1") as status:
            return int(next(line for line in status if line.startswith("PPid:")).split()[1])
    except (OSError, StopIteration, ValueError):
        return 0


def stop(kind, build, by, pid, start=None):
    """Ends one keeper's session: the keeper that a shell started (pid and start time),
    or the one that the running process pid opened. Nothing else is ever signalled.
    Ctrl-C, Ctrl-\\, Ctrl-Z, a hang-up or TERM cannot cut the close short: it has
    bounds of its own, and a keeper left halted would hold the kind's lock for good."""
    for number in CLOSE_IGNORES:
        signal.signal(number, signal.SIG_IGN)
    record = read_record(kind, build)
    if by == "owner":
        owner = record.get("owner")
        if not owner or owner != [pid, process_start(pid)] or not record.get("keeper"):
            return 1
        pid, start = record["keeper"]
    holder = record.get("keeper") == [pid, start]
    try:
        keeper = Checked(int(pid), start)
    except (ProcessLookupError, ValueError):
        return 1
    with keeper:
        if not keeper.running():
            return 1
        log = None
        if holder:
            # Opened now: once this keeper has gone, the next one of the kind writes a
            # log of its own under the same name.
            try:
                log = open(session_file(kind, build, "log"), encoding="utf-8", errors="replace")
            except OSError:
                pass
        keeper.send(signal.SIGTERM)
        if not keeper.wait_end(KEEPER_END_LIMIT):
            say_error("wine-session: the keeper of the %s session (pid %s) did not end within %d s; "
                      "ending it" % (kind, pid, KEEPER_END_LIMIT))
            if holder:
                # Halted, not killed, while its processes are ended: it keeps the kind's
                # lock until then, so no run waiting for the kind has started processes
                # that carry the same prefix.
                keeper.send(signal.SIGSTOP)
                kill_all(session_processes(prefix_of(kind, build)))
            keeper.send(signal.SIGKILL)
    if log:
        with log:
            for line in log:
                say_error("wine-session: " + line.rstrip("\n"))
    return 0


class Checked:
    """A process named by its pid and start time, the only one that gets the signals
    sent here: through a pidfd, taken before the start time is checked, so that not even
    a pid taken by another process meanwhile can misdirect them; where the kernel gives
    no pidfd (older than 5.3, or a sandbox that refuses the call), by its pid, with the
    start time checked again right before each signal. Raises ProcessLookupError when
    there is no such pid."""

    def __init__(self, pid, start):
        self.pid, self.start, self.pidfd = pid, start, None
        try:
            self.pidfd = os.pidfd_open(pid)
        except ProcessLookupError:
            raise
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.pidfd is not None:
            os.close(self.pidfd)

    def running(self):
        return bool(self.start) and running(self.pid, self.start)

    def send(self, number):
        try:
            if self.pidfd is not None:
                signal.pidfd_send_signal(self.pidfd, number)
            elif self.running():
                os.kill(self.pid, number)
        except ProcessLookupError:
            pass  # it has ended

    def wait_end(self, limit):
        """Whether it has ended within limit seconds."""
        if self.pidfd is not None:
            # The pidfd reads ready once the process has ended.
            return bool(select.select([self.pidfd], [], [], limit)[0])
        deadline = time.monotonic() + limit
        while self.running():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.05)
        return True


def say_error(line):
    try:
        print(line, file=sys.stderr, flush=True)
    except OSError:
        pass  # no one reads any more: the close goes on


def main(argv):
    command, arguments = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    if command == "keep" and len(arguments) == 4:
        # A session of its own: a Ctrl-C meant for the run reaches the keeper only as
        # the run's word, so that the keeper ends its session in order.
        try:
            os.setsid()
        except OSError:
            pass
        return Keeper(*arguments).keep()
    if command == "find" and len(arguments) == 2:
        return find(*arguments)
    if command == "stop" and len(arguments) in (4, 5) and arguments[2] in ("keeper", "owner"):
        return stop(*arguments)
    if command == "processes" and len(arguments) == 2:
        for pid, process in session_processes(prefix_of(*arguments)):
            print(pid, process)
        return 0
    if command == "starts":
        for pid in arguments:
            start = process_start(pid) if pid.isdigit() else None
            if start:
                print(pid, start)
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
