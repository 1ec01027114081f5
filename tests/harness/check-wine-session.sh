#!/usr/bin/env bash
# The Wine sessions of wine-session.sh, in build folders of their own that start from
# a copy of a ready prefix:   check-wine-session.sh BUILD [settings|ends|commands|stop]
# BUILD is the build folder whose tests' prefix is copied (its CTest fixture made it).
# Checked: a second run is refused, and a waiting run that is interrupted ends alone;
# closing, the end of the run that opened a session, or a keeper killed hard, leave
# nothing running, a program whose first thread has ended included, and nothing of
# another session is touched; the clean-up of a run that does not own the session ends
# nothing; a prefix whose settings were lost is not marked ready and is repaired on its
# next use, and a slow save of them is waited for;
# an open interrupted in the middle of making a prefix ends at once and leaves nothing;
# a start that fails says which step failed and why, an Xvfb that fails at once how it
# ended; a command ended by a signal lets its child's process group clean up, exits with
# that signal's status and leaves nothing of its child; a keeper that does not end when
# told is ended with its session before a waiting run starts its own, and signals to
# that close do not cut it short; a close without a pidfd ends its session too.
# The series of checks run side by side, each in a build folder of its own under
# BUILD/session-check; given one, only that series runs. A Ctrl-C ends the check within
# seconds, leaving neither processes nor folders; what a check killed outright left, the
# next one ends and removes before it starts. What is not the check's it leaves running.
set -uo pipefail
# A relative folder is taken from the working folder, never from a CDPATH of the caller's.
unset CDPATH
case "$#:${2:-}" in
  1: | 2:settings | 2:ends | 2:commands | 2:stop) ;;
  *) echo "usage: check-wine-session.sh BUILD [settings|ends|commands|stop]" >&2; exit 2 ;;
esac
# Everything that the check ends and removes derives from BUILD: nothing happens before it
# has been found to be a folder.
if [ ! -d "$1" ]; then
  if [ -e "$1" ]; then problem="is not a folder"; else problem="does not exist"; fi
  echo "check-wine-session.sh: the build folder '$1' $problem" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-session.sh
. "$here/wine-session.sh"
# "./" keeps cd from taking a name such as "-" for anything but a folder.
case $1 in /*) source_build=$1 ;; *) source_build=./$1 ;; esac
source_build=$(cd "$source_build" && pwd) || exit 2
# Everything that the check makes is in this folder of the build folder: a series' build
# folder (with the Wine server's folder of its prefix) and what each series prints.
checks="${source_build%/}/session-check"
# The sessions here have displays of their own, whatever the caller has.
unset DISPLAY

# The processes that name the folder, as "pid command" lines: those with an argument that
# is the folder or lies under it (a keeper, an opener, a program under it), and those
# whose environment holds one of a session's own variables (SKV_WINE_SESSION, WINEPREFIX,
# TMPDIR) with such a value, whole: a path that merely contains the folder's (another
# checkout whose path ends with this one's), or a shell's PWD or OLDPWD, names nothing.
# Never this check or the commands that started it (the listing's own ancestors), nor the
# listing itself, which carries the variables of a session that the check opened. It
# reads each thread's files: a process whose first thread has ended while others run on
# (Wine programs under emulation) shows them only there. /proc is walked, not globbed,
# so that no argument limit can make it come back empty; it fails when /proc cannot be
# read, so an empty answer always means that no process names the folder.
naming() {
  "$skv_python" -c '
import os, sys
sys.dont_write_bytecode = True  # nothing of a run in the source folder
sys.path.insert(0, sys.argv[2])
import wine_session
folder = os.fsencode(sys.argv[1].rstrip("/"))
if not folder.startswith(b"/"):
    sys.exit("naming: %r is not a folder below /" % sys.argv[1])  # it would name every path
variables = {wine_session.MARK.encode()} | {name.encode() for name in wine_session.wine_variables("")}


def within(value):
    return value == folder or value.startswith(folder + b"/")


ancestors, pid = set(), os.getpid()
while pid > 0 and pid not in ancestors:
    ancestors.add(pid)
    pid = wine_session.parent(pid)
for entry in os.listdir("/proc"):
    if not entry.isdigit() or int(entry) in ancestors:
        continue
    try:
        threads = os.listdir("/proc/%s/task" % entry)
    except OSError:
        continue  # gone
    for thread in threads:
        try:
            with open("/proc/%s/task/%s/cmdline" % (entry, thread), "rb") as file:
                arguments = file.read().split(b"\0")
            with open("/proc/%s/task/%s/environ" % (entry, thread), "rb") as file:
                environment = file.read().split(b"\0")
        except OSError:
            continue  # an ended thread, or gone
        if arguments == [b""] and environment == [b""]:
            continue  # an ended thread, or a kernel thread
        settings = (variable.partition(b"=") for variable in environment)
        if any(map(within, arguments)) or any(name in variables and within(value) for name, _, value in settings):
            print(entry, b" ".join(arguments).decode("utf-8", "replace").strip(), flush=True)
        break
' "$1" "$here"
}

# Ends every process that names the folder, then removes the folder: what this run
# made, or what a run that was cut off before its clean-up left. TERM first, so that an
# Xvfb takes its socket out of /tmp; what is still there a moment later is killed. The
# listing is taken whole before any signal: a program started while it reads /proc
# could name the folder too (the check's own carry the session's variables). The folder
# stays, and the check says so, when the processes cannot be listed or do not end: it
# is never removed under processes that use it.
end_and_remove() {
  local found pid _ signal=TERM
  for _ in $(seq 1 50); do
    found=$(naming "$1") || { echo "check: the processes could not be listed; $1 is left as it is" >&2; return 1; }
    if [ -z "$found" ]; then
      rm -rf "$1"
      return
    fi
    while read -r pid _; do kill -"$signal" "$pid" 2>/dev/null; done <<<"$found"
    sleep 0.2
    signal=KILL
  done
  echo "check: these processes did not end; $1 is left as it is: $(tr '\n' ' ' <<<"$found")" >&2
  return 1
}

# Ends this shell on Ctrl-C, Ctrl-\, hang-up or TERM with that signal's status. Each trap
# first ignores them all: a second one (the check's own TERM to its series after the
# group's Ctrl-C) would otherwise end the shell in the middle of its exit trap.
exit_on_signals() {
  trap 'trap "" INT QUIT HUP TERM; exit 130' INT
  trap 'trap "" INT QUIT HUP TERM; exit 131' QUIT
  trap 'trap "" INT QUIT HUP TERM; exit 129' HUP
  trap 'trap "" INT QUIT HUP TERM; exit 143' TERM
}

# A series that has not ended by then is ended, and fails with a line that says so: CTest
# ends the whole check after 600 s (tests/commands.cmake), without a word of where it was.
series_limit=540

if [ "$#" -eq 1 ]; then
  series_names=(settings ends commands stop)
  series=()
  others=() other_names=()
  trap 'trap "" INT QUIT HUP TERM; kill "${series[@]}" "${others[@]}" 2>/dev/null; wait; end_and_remove "$checks"' EXIT
  exit_on_signals
  # Stand-ins for processes that are not the check's and must go on running whatever it
  # ends: those of a check in another checkout whose path ends with this one's (one with
  # a session's variables under that checkout's folder, one named by a path there), and a
  # program started from inside this check's folder (which its PWD and OLDPWD name).
  # Each ends with this shell, however it ends.
  other="/elsewhere$checks"
  SKV_WINE_SESSION="$other/stop/wineprefix" WINEPREFIX="$other/stop/wineprefix" TMPDIR="$other/stop/tmp" \
    tail --pid=$$ -f /dev/null &
  others+=($!) other_names+=("one with a session's variables under $other")
  (exec -a "$other/ends/decoy/wineserver" tail --pid=$$ -f /dev/null) &
  others+=($!) other_names+=("one named by a path under $other")
  end_and_remove "$checks" || exit 1
  mkdir -p "$checks"
  (cd "$checks" && cd "$checks" && exec tail --pid=$$ -f /dev/null) &
  others+=($!) other_names+=("one started from inside $checks")
  for part in "${series_names[@]}"; do
    # Each series sends Ctrl-C's signal to runs of its own, which must not start
    # with it ignored, as a background job's would be.
    timeout --foreground "$series_limit" env --default-signal=INT,QUIT \
      bash "${BASH_SOURCE[0]}" "$source_build" "$part" >"$checks/$part.out" 2>&1 &
    series+=($!)
  done
  status=0
  for i in "${!series_names[@]}"; do
    code=0
    wait "${series[$i]}" || code=$?
    [ "$code" -eq 0 ] || status=1
    [ "$code" -ne 124 ] \
      || echo "FAILED: the ${series_names[$i]} series had not ended after $series_limit s, and was ended" >>"$checks/${series_names[$i]}.out"
  done
  series=()
  for part in "${series_names[@]}"; do cat "$checks/$part.out"; done
  end_and_remove "$checks" || status=1
  for i in "${!others[@]}"; do
    skv_process_alive "${others[$i]}" && continue
    echo "FAILED: the clean-up ended a process that is not the check's: ${other_names[$i]}"
    status=1
  done
  [ "$status" -eq 0 ] && echo "all checks passed"
  exit "$status"
fi

part=$2
build="$checks/$part"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
decoys=()
# Ends at once, without closing sessions in order: a close takes seconds, the one of a
# keeper that the check halted more, and a Ctrl-C must end the check within seconds.
cleanup() {
  trap '' INT QUIT HUP TERM
  [ -z "${checks_run:-}" ] || { kill -KILL -- "-$checks_run"; wait; } 2>/dev/null
  end_and_remove "$build" 2>&1
  rmdir "$checks" 2>/dev/null  # when no other series is using it
}
end_and_remove "$build" || exit 1
mkdir -p "$build"
trap cleanup EXIT
exit_on_signals

# Every process of the check's session: its keepers, and what the session's own
# listing finds (Xvfb, the Wine processes of the prefix).
leftovers() {
  pgrep -f -- "wine_session.py keep tests $build " | sed 's/$/ keeper/'
  "$skv_python" "$skv_session_py" processes tests "$build"
}

# An open session's parts as the lines of leftovers show them, each found by one
# pattern wherever the checks look for it.
piece_names=(keeper Xvfb wineserver "idle program")
piece_patterns=(' keeper$' 'Xvfb' 'wineserver' 'set /p anchor=')
anchor_pattern=${piece_patterns[3]}
parts_pattern=$(IFS='|'; echo "${piece_patterns[*]}")

# A second look that does not go through the session's own listing: any process that
# names the check's build folder, but for the stand-ins of other sessions.
strays() {
  local listing line
  if ! listing=$(naming "$build" 2>&1); then
    echo "(no second look: the processes could not be listed: $listing)"
    return
  fi
  while IFS= read -r line; do
    [ -z "$line" ] || [[ " ${decoys[*]} " == *" ${line%% *} "* ]] || echo "$line"
  done <<<"$listing"
}

# "PID START" of the listed processes ("PID ..." lines), taken while they run.
with_start() {
  local pids
  pids=$(cut -d' ' -f1)
  [ -z "$pids" ] || "$skv_python" "$skv_session_py" starts $pids
}
running_now() { { leftovers; strays; } | with_start; }

# The processes of an earlier listing that still run (a pid and start time name one).
still_running() {
  [ -n "$1" ] || return 0
  grep -xF -f <(with_start <<<"$1") <<<"$1" | cut -d' ' -f1
}
all_still_running() {
  local running
  running=$(still_running "$1" | wc -l)
  [ "$running" -eq "$(wc -l <<<"$1")" ]
}

# Expects the session to be gone within a few seconds: nothing in the listing, nothing
# found by the second look, and none of the processes taken while it ran.
expect_nothing_left() {
  local what=$1 taken=$2 left="" deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ]; do
    left=$(leftovers; strays; still_running "$taken")
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "left running $what: $(printf '%s\n' "$left" | sort -u | tr '\n' ' ')"
}

# The listing must see each of the session's parts while they run, and the second look
# every process of the listing, or "nothing left" proves nothing.
expect_listed() {
  local listing found i pid
  listing=$(leftovers)
  for i in "${!piece_names[@]}"; do
    grep -qE -- "${piece_patterns[$i]}" <<<"$listing" \
      || fail "$1: the listing of the session's processes lacks its ${piece_names[$i]}: $listing"
  done
  found=" $(strays | cut -d' ' -f1 | tr '\n' ' ') "
  for pid in $(cut -d' ' -f1 <<<"$listing"); do
    [[ "$found" == *" $pid "* ]] || [ -z "$(skv_process_start "$pid")" ] \
      || fail "$1: the second look misses $(grep "^$pid " <<<"$listing")"
  done
}

# The parts of the open session, with their start times (expect_listed says whether
# each is there).
session_parts() { leftovers | grep -E -- "$parts_pattern" | with_start; }

# Starts an opener as a run of its own (a process group, as a terminal's job), whose
# messages go to $build/opener.out.
start_opener() {
  env -u DISPLAY --default-signal=INT,QUIT setsid \
    bash -c '. "$1"; skv_command_session tests "$2" wait opener || exit 1; echo opened; sleep 600' \
    opener "$here/wine-session.sh" "$build" >"$build/opener.out" 2>&1 &
  opener=$!
}

# Ctrl-C to the opener's run; it must end within seconds, with 130.
interrupt_opener() {
  local started ended status=0
  started=$(date +%s%N)
  kill -INT -- "-$opener"
  wait_for '! skv_process_alive "$opener"' 20
  ended=$(date +%s%N)
  if skv_process_alive "$opener"; then
    fail "$1: the interrupted run did not end within 20 s"
    kill -KILL -- "-$opener"
  fi
  wait "$opener" || status=$?
  opener=""
  echo "    ended $(( (ended - started) / 1000000 )) ms after Ctrl-C, exit code $status"
  [ "$status" -eq 130 ] || fail "$1: the interrupted run ended with $status, not 130"
  [ $(( (ended - started) / 1000000000 )) -lt 15 ] || fail "$1: the interrupted run took over 15 s to end"
}

section_started=""
section() {
  local now
  now=$(date +%s%N)
  [ -z "$section_started" ] || echo "    ($(( (now - section_started) / 1000000 )) ms)"
  section_started=$now
  [ -z "$1" ] || echo "--- $part: $1"
}

# Each session here gets a display of its own, as a command started without one does;
# an open session leaves its display in DISPLAY.
open_session() {
  unset DISPLAY
  skv_session_open "$@"
}

# Opens a session of the check's own and takes what runs of it ($taken) and its keeper.
open_watched_session() {
  open_session tests "$build" refuse check 2>/dev/null || fail "the session did not open"
  expect_listed "an open session"
  taken=$(running_now)
  keeper=${skv_session_keeper[2]:-}
}

# wait_for CONDITION SECONDS [PID]: true once the condition holds; false after the
# time, or once the process PID, the run that would make it hold, has ended without it.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    if [ -n "${3:-}" ] && ! skv_process_alive "$3"; then eval "$1"; return; fi
    sleep 0.1
  done
}

# The bounds of the waits for what the keeper does, from its bounds of those steps: a
# start from a ready prefix (whose settings may need writing again: the display,
# regedit, the server's save, the first program), the making of a prefix, a keeper's end
# (its own bound, then the end of its session, killed should it not end), and one Wine
# program. The other waits (a run's end after a signal, say) have bounds of their own;
# the series as a whole has series_limit.
read -r start_bound making_bound keeper_end_bound wine_step_bound < <("$skv_python" -c '
import sys
sys.dont_write_bytecode = True  # nothing of a run in the source folder
sys.path.insert(0, sys.argv[1])
import wine_session as s
print(s.DISPLAY_LIMIT + 3 * s.WINE_STEP_LIMIT, s.PREFIX_CREATION_LIMIT,
      s.KEEPER_END_LIMIT + 3 * s.END_LIMIT + 2, s.WINE_STEP_LIMIT)' "$here")

# Runs a program in the session that this shell opened, within the bound of a Wine step.
in_session() {
  (skv_session_take_env <<<"$session_env"; timeout --foreground "$wine_step_bound" "$@") >/dev/null 2>&1
}
# The environment of the session that this shell opened, as programs in it get it.
take_session_env() { session_env=$("$skv_python" "$skv_session_py" find tests "$build"); }

marker="$build/wineprefix/.skv-ready"
cmp -s "$source_build/wineprefix/.skv-ready" "$source_build/wineprefix-settings.reg" \
  || fail "the prefix that the fixture made ($source_build/wineprefix) is not marked ready with the current settings"
cp -a "$source_build/wineprefix" "$build/wineprefix" || { fail "no prefix to copy"; exit 1; }


settings_checks() {
  lost_settings=('"Managed"="N"' '"MS UI Gothic"="WenQuanYi Micro Hei"')
  section "settings lost before the wineserver saved them"
  # Two settings taken out of the saved registry, and a marker of other settings, as in
  # a prefix made by an older build folder: the next session writes the settings again.
  for value in "${lost_settings[@]}"; do
    grep -qxF "$value" "$build/wineprefix/user.reg" || fail "the copied prefix lacks $value"
    grep -vxF "$value" "$build/wineprefix/user.reg" >"$build/user.reg" && mv "$build/user.reg" "$build/wineprefix/user.reg"
  done
  echo "older settings" >"$marker"
  # The fault: a wine that kills the prefix's wineserver hard right after regedit has
  # imported the settings, before the server has saved them.
  shim="$build/shim"
  mkdir -p "$shim"
  cat >"$shim/wine" <<SHIM
#!/usr/bin/env bash
if [ "\$1" = regedit ]; then
  $(command -v wine) "\$@"; status=\$?
  "$skv_python" "$skv_session_py" processes tests "$build" | while read -r pid command; do
    case "\$command" in */wineserver*) kill -KILL "\$pid" ;; esac
  done
  exit \$status
fi
exec $(command -v wine) "\$@"
SHIM
  chmod +x "$shim/wine"
  message=$(PATH="$shim:$PATH" open_session tests "$build" refuse check 2>&1) \
    && fail "the session opened although its settings were lost"
  case "$message" in
    *"were not there when read back"*"X11 Driver\\Managed"*"Replacements\\MS UI Gothic"*) ;;
    *) fail "the failure does not name the lost settings: $message" ;;
  esac
  [ "$(cat "$marker")" = "older settings" ] || fail "the marker was written although the settings were lost"
  expect_nothing_left "after the failed start" ""

  section "the next session repairs the prefix, waiting for the server's save; a second run is refused, a waiting run interrupted"
  # A Windows program still at work when regedit has ended: the server saves the
  # settings as it ends, which it does only once that program has ended by itself.
  lingered="$build/lingered.txt"
  lingered_windows="Z:${lingered//\//\\}"
  cat >"$shim/wine" <<SHIM
#!/usr/bin/env bash
if [ "\$1" = regedit ]; then
  $(command -v wine) "\$@"; status=\$?
  { sleep 3 | $(command -v wine) cmd /c "set /p linger= & echo done>$lingered_windows"; } </dev/null >/dev/null 2>&1 &
  # Until the program is one of the session's: the listing is taken whole before it is
  # searched, so that the search cannot find itself.
  for _ in \$(seq 1 200); do
    listing=\$("$skv_python" "$skv_session_py" processes tests "$build")
    grep -q "set /p linger=" <<<"\$listing" && exit \$status
    sleep 0.05
  done
  echo "the program that outlives regedit was never among the session's processes" >"$build/linger-unseen"
  exit \$status
fi
exec $(command -v wine) "\$@"
SHIM
  PATH="$shim:$PATH" open_session tests "$build" refuse check 2>/dev/null || fail "the repairing session did not open"
  [ ! -f "$build/linger-unseen" ] || fail "$(cat "$build/linger-unseen")"
  [ -f "$lingered" ] || fail "saving the settings did not wait for the Wine server to end by itself: a program still at work was ended"
  for value in "${lost_settings[@]}"; do
    grep -qxF "$value" "$build/wineprefix/user.reg" || fail "still missing after the repair: $value"
  done
  cmp -s "$marker" "$build/wineprefix-settings.reg" || fail "the repaired prefix is not marked ready"
  take_session_env
  expect_listed "an open session"
  taken=$(running_now)
  parts=$(session_parts)
  message=$( (skv_session_open tests "$build" refuse second) 2>&1) && fail "a second run was let into the session"
  case "$message" in
    *"second: the tests Wine session of $build is in use by another run (pid $BASHPID: "*) ;;
    *) fail "the refusal does not name the holder: $message" ;;
  esac
  start_opener
  wait_for 'grep -q "waiting for it to end" "$build/opener.out"' "$start_bound" "$opener" \
    || fail "the second run did not say that it waits"
  interrupt_opener "a waiting run"
  all_still_running "$parts" || fail "interrupting a waiting run ended parts of the session that it waited for"
  in_session wine cmd /c exit || fail "the session did not run a program after the waiting run was interrupted"
  # Closed as where no pidfd can be had (a kernel older than 5.3, a sandbox that refuses
  # the call): the same close, with the call refused as such a kernel refuses it.
  "$skv_python" -c 'import errno, os, runpy, sys
def refused(*_):
    raise OSError(errno.ENOSYS, os.strerror(errno.ENOSYS))
os.pidfd_open = refused
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")' "$skv_session_py" stop "${skv_session_keeper[0]}" \
    "${skv_session_keeper[1]}" keeper "${skv_session_keeper[2]}" "${skv_session_keeper[3]}" 2>/dev/null \
    || fail "the close without a pidfd did not find the session's keeper"
  skv_session_keeper=()
  expect_nothing_left "after a close without a pidfd" "$taken"

}

# Whether a thread of the process still runs, from the threads' own files.
threads_running() { cat /proc/"$1"/task/*/stat 2>/dev/null | grep -qv '^[0-9]* ([^)]*) [ZX] '; }

ends_checks() {
  section "a keeper killed hard; what it left includes a program whose first thread has ended"
  open_watched_session
  # A program of the session whose first thread has ended while another runs on, as Wine
  # programs under emulation have been seen to: the process's own files show it ended.
  SKV_WINE_SESSION="$build/wineprefix" "$skv_python" -c 'import ctypes, threading, time
threading.Thread(target=time.sleep, args=(600,)).start()
ctypes.CDLL(None).pthread_exit(None)' &
  half_ended=$!
  disown "$half_ended"  # ended by a session, not by this shell: no word of it here
  wait_for '[ "$(sed "s/.*) //; s/ .*//" "/proc/$half_ended/stat")" = Z ]' 20 \
    || fail "the stand-in's first thread did not end"
  grep -q "^$half_ended " <<<"$(leftovers)" || fail "the listing lacks a process whose first thread has ended"
  expect_listed "a session with a process whose first thread has ended"
  taken=$(running_now)
  anchor=$(leftovers | grep -E -- "$anchor_pattern" | cut -d' ' -f1)
  kill -KILL "$keeper"
  skv_session_keeper=()
  if [ -z "$anchor" ]; then
    fail "no idle program to watch as its keeper is killed"
  else
    wait_for '[ -z "$(still_running "$(grep "^$anchor " <<<"$taken")")" ]' 60 \
      || fail "the idle program did not end with its killed keeper"
  fi

  section "the next session ends what was left; its owner ends without closing it"
  # Stand-ins for another kind's display and another build folder's Wine server, and a
  # record such as a dead keeper leaves, its pids since reused by them.
  mkdir -p "$build/decoy"
  cp "$(command -v sleep)" "$build/decoy/Xvfb"
  cp "$(command -v sleep)" "$build/decoy/wineserver"
  SKV_WINE_SESSION="$build/wineprefix-demo" WINEPREFIX="$build/wineprefix-demo" "$build/decoy/Xvfb" 600 &
  decoys+=($!)
  WINEPREFIX="$build/other/wineprefix" "$build/decoy/wineserver" 600 &
  decoys+=($!)
  printf '%s\n' "keeper=${decoys[0]} 1" "owner=${decoys[1]} 1" "display=:99" >"$build/wine-tests.session"
  sleep 300 & owner=$!
  open_session tests "$build" refuse check "$owner" 2>/dev/null || fail "the session after a killed keeper did not open"
  skv_session_keeper=()  # left to its owner
  left=$(still_running "$taken")
  [ -z "$left" ] || fail "what the killed keeper left still runs in the next session: $left"
  ! threads_running "$half_ended" \
    || fail "the next session left running a process of the last one whose first thread had ended"
  kill -KILL "$half_ended" 2>/dev/null
  expect_listed "the next session"
  taken=$(running_now)
  parts=$(session_parts)
  # CTest's clean-up step, run by a process that is not the session's owner (as under
  # tools/test.sh, whose session it is): it must end nothing.
  message=$(bash "$here/wine-session.sh" ctest-cleanup "$build" 2>&1)
  case "$message" in
    *"belongs to the run that started CTest"*) ;;
    *) fail "the clean-up step of a run that is not the owner did not leave the session alone: $message" ;;
  esac
  all_still_running "$parts" || fail "the clean-up step of a run that is not the owner ended parts of the session"
  kill "$owner"; wait "$owner" 2>/dev/null; owner=""
  expect_nothing_left "after its owner ended" "$taken"
  for pid in "${decoys[@]}"; do
    skv_process_alive "$pid" || fail "a process of another session (pid $pid) was ended"
  done

  section "an open interrupted while it makes a new prefix"
  rm -f "$marker"
  start_opener
  wait_for 'leftovers | grep -q wineserver' "$making_bound" "$opener" || fail "no Wine server came up while the prefix was being made"
  grep -q "creating the Wine prefix" "$build/opener.out" || fail "the opener did not say that it makes the prefix"
  taken=$(running_now)
  interrupt_opener "an open making a prefix"
  expect_nothing_left "after an interrupted open" "$taken"

}

commands_checks() {
  section "a start that fails says which step failed and why"
  # Everything on PATH but Xvfb (the first of each name, as PATH finds it).
  local dir
  mkdir -p "$build/path"
  for dir in ${PATH//:/ }; do ln -s "$dir"/* "$build/path/" 2>/dev/null; done
  rm -f "$build/path/Xvfb"
  # An Xvfb that fails at once: its end and its status, not a time-out.
  mkdir -p "$build/failing"
  printf '#!/bin/sh\necho "(EE) Fatal server error: (EE) Cannot establish any listening sockets" >&2\nexit 1\n' \
    >"$build/failing/Xvfb"
  chmod +x "$build/failing/Xvfb"
  # A start with PATH, which fails: the step and why on the terminal, with the log that
  # holds what explains it (a traceback, the failing program's own message).
  expect_failed_start() {
    local path=$1 what=$2 said=$3 logged=$4 message
    message=$(PATH="$path" open_session tests "$build" refuse check 2>&1) && fail "the session opened $what"
    case "$message" in
      *"wine-session: $said"*"more in $build/wine-tests.log"*"the tests Wine session could not be started"*) ;;
      *) fail "the failed start $what does not say why: $message" ;;
    esac
    grep -q "$logged" "$build/wine-tests.log" || fail "the log of the start $what lacks $logged"
    expect_nothing_left "after the start $what" ""
  }
  expect_failed_start "$build/path" "without Xvfb" \
    "starting the virtual display (Xvfb) failed: Xvfb: No such file or directory" FileNotFoundError
  expect_failed_start "$build/failing:$PATH" "with an Xvfb that fails at once" \
    "Xvfb ended with exit code 1 before it gave its display number" "Fatal server error"

  section "a command ended by a signal: the signal's status, once its child's group has cleaned up; nothing left"
  # The child: its leader ends at once on the signal, as CTest does, while another
  # process of its group takes a second to clean up after itself, as the session check
  # does; that clean-up must get to its end.
  cat >"$build/child.sh" <<'CHILD'
#!/usr/bin/env bash
( trap 'trap "" INT QUIT HUP TERM; kill "$!"; sleep 1; echo done >"$1"; exit 0' INT QUIT HUP TERM
  sleep 600 & wait ) &
exec sleep 600
CHILD
  local signal code command child started status
  for signal in INT:130 QUIT:131 HUP:129 TERM:143; do
    code=${signal#*:} signal=${signal%:*}
    rm -f "$build/cleaned-up"
    # A command in a process group of its own, as a terminal's job.
    env --default-signal=INT,QUIT setsid bash -c \
      '. "$1"; set -euo pipefail; skv_command_session tests "$2" wait command || exit 1; skv_run_child bash "$2/child.sh" "$2/cleaned-up"' \
      command "$here/wine-session.sh" "$build" >"$build/command.out" 2>&1 &
    command=$!
    wait_for '[ -n "$(pgrep -P "$command" -x sleep)" ]' "$start_bound" "$command" \
      || fail "SIG$signal: the command's child did not start: $(cat "$build/command.out")"
    child=$(pgrep -P "$command" -x sleep)
    taken=$(running_now)
    started=$(date +%s%N)
    kill -"$signal" -- "-$command"
    wait_for '! skv_process_alive "$command"' 20 || { fail "SIG$signal: the command did not end"; kill -KILL -- "-$command"; }
    status=0; wait "$command" || status=$?
    echo "    SIG$signal: ended $(( ($(date +%s%N) - started) / 1000000 )) ms after the signal, exit code $status"
    [ "$status" -eq "$code" ] || fail "SIG$signal: the command ended with $status, not $code: $(cat "$build/command.out")"
    [ -f "$build/cleaned-up" ] || fail "SIG$signal: the command did not let its child's group finish its clean-up"
    skv_process_alive "$child" && fail "SIG$signal: the command's child still runs"
    expect_nothing_left "after SIG$signal" "$taken"
  done
}

stop_checks() {
  section "a keeper that does not end when told is ended with its session before a waiting run starts; signals do not cut that short"
  open_watched_session
  echo "the first keeper's log" >>"$build/wine-tests.log"
  kill -STOP "$keeper"
  start_opener
  wait_for 'grep -q "waiting for it to end" "$build/opener.out"' "$start_bound" "$opener" \
    || fail "the second run did not say that it waits"
  # The close as a command's exit trap runs it, with Ctrl-C's signals as a terminal
  # leaves them.
  env --default-signal=INT,QUIT "$skv_python" "$skv_session_py" stop tests "$build" keeper \
    "${skv_session_keeper[2]}" "${skv_session_keeper[3]}" >"$build/close.out" 2>&1 &
  closing=$!
  skv_session_keeper=()
  # Once the close has told the keeper to end (halted, the keeper holds TERM pending):
  # Ctrl-C twice, Ctrl-\, Ctrl-Z, a hang-up and TERM to the close.
  term_pending() {
    local mask
    mask=$(sed -n 's/^ShdPnd:\t*//p' "/proc/$keeper/status" 2>/dev/null)
    [ -n "$mask" ] && (( 16#$mask & (1 << 14) ))
  }
  wait_for term_pending 20 "$closing" || fail "the close did not tell the keeper to end"
  local number
  for number in INT INT QUIT TSTP HUP TERM; do kill -"$number" "$closing" 2>/dev/null; sleep 0.2; done
  kill -CONT "$closing" 2>/dev/null
  wait_for '! skv_process_alive "$closing"' "$keeper_end_bound" || fail "the close did not end"
  message=$(cat "$build/close.out")
  case "$message" in
    *"did not end within"*"wine-session: the first keeper's log"*) ;;
    *) fail "closing a keeper that does not end did not say so, or printed another log: $message" ;;
  esac
  case "$message" in *Traceback*) fail "the close printed a traceback: $message" ;; esac
  if skv_process_alive "$keeper"; then
    fail "the keeper still runs after the close (halted, it holds the session for good)"
    return
  fi
  wait_for 'grep -q "^opened" "$build/opener.out"' "$start_bound" "$opener" \
    || fail "the waiting run did not open its session: $(cat "$build/opener.out")"
  # What the close missed, the waiting run would have ended as left over, and said so.
  ! grep -q "ended what an earlier session" "$build/opener.out" \
    || fail "the waiting run found processes of the first session: $(cat "$build/opener.out")"
  left=$(still_running "$taken")
  [ -z "$left" ] || fail "the first session's processes still run: $left"
  expect_listed "the waiting run's session"
  taken=$(running_now)
  interrupt_opener "the waiting run's session"
  expect_nothing_left "after the waiting run ended" "$taken"
}

# The checks run in a subshell in the background, in a process group of its own, which
# the clean-up kills whole (with whatever it has started but not yet made into a
# program that names the build folder); this shell only waits for it. So a trap runs
# here at once, and never in the middle of a command, where Debian 12's bash (5.2.15),
# between two command substitutions of one command, loses its place in the script and
# goes on with it. (A subshell in the foreground would not do: bash defers the trap
# until it ends, and it can outlive Ctrl-C, as a bash does whose program in the
# foreground does not end by the signal.)
set -m
( set +m; "$2_checks"; section ""; [ "$failures" -eq 0 ] ) &
checks_run=$!
set +m
wait "$checks_run"
exit "$?"
