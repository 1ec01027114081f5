# The Wine sessions of a build folder, shared by the commands (tools/test.sh,
# tools/demo.sh, bench/run.sh), by CTest's Wine-session fixture and by wine-run.sh.
#
# A run opens a session of one kind: "tests", "demo" or "bench". Each kind has a Wine
# prefix of its own, so that a demo's launcher never meets the tests' single-instance
# guard, and, when DISPLAY is not set, a virtual display of its own. One session of a
# kind at a time: a second run of that kind waits for the first or is refused, as its
# caller chooses.
#
# A keeper process (wine_session.py keep) owns each session; the run that started it
# reads its report on a pipe. The keeper ends everything of its session when that run
# closes it, or as soon as the run that opened it (its owner) is gone. A run closes
# only the keeper that it started itself, and a keeper that is still waiting for
# another run's session ends nothing but itself. A keeper killed hard frees the lock
# at once, its idle program ends, and the next session of the kind ends what is left.
#
# Source it, then, in a command:
#   skv_command_session KIND BUILD wait|refuse LABEL
#         opens the session and makes every way the command ends (its end, Ctrl-C,
#         Ctrl-\, hang-up, TERM) close it, after skv_command_cleanup (the command's own)
#   skv_run_child COMMAND...
#         runs a command in a process group of its own; a signal that ends the run is
#         passed on to that group first
# From a program that a run started (wine-run.sh, the fixture):
#   skv_session_find KIND BUILD        takes over the session that an ancestor opened
# As a script:   wine-session.sh ctest-setup|ctest-cleanup BUILD   (the CTest fixture)

skv_session_py="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wine_session.py"
# Debian's own Python (tools/install-deps.sh installs it) starts in hundredths of a
# second; a python3 found first on PATH may be a version manager's wrapper that takes
# ten times as long, on each of the many short calls of a test run.
skv_python=/usr/bin/python3
[ -x "$skv_python" ] || skv_python=python3
skv_session_keeper=()
skv_child=""

skv_command_cleanup() { :; }

# The start time of a running process: a pid and its start time name one process for
# good. Nothing for a process that has ended, even if not yet reaped.
skv_process_start() {
  local pid start
  read -r pid start < <("$skv_python" "$skv_session_py" starts "$1") || true
  echo "${start:-}"
}

skv_process_alive() { [ -n "$1" ] && [ -n "$(skv_process_start "$1")" ]; }

skv_session_take_env() {
  local line
  while IFS= read -r line; do
    case $line in "env "*) export "${line#env }" ;; esac
  done
}

skv_session_find() {
  local found
  found=$("$skv_python" "$skv_session_py" find "$1" "$2") || return 1
  skv_session_take_env <<<"$found"
}

# skv_session_open KIND BUILD wait|refuse LABEL [OWNER_PID]
skv_session_open() {
  local kind=$1 build=$2 mode=$3 label=$4 owner=${5:-$BASHPID}
  mkdir -p "$build" && build=$(cd "$build" && pwd) || return 1
  local report line outcome="" own_display=${DISPLAY:-}
  exec {report}< <(exec "$skv_python" "$skv_session_py" keep "$kind" "$build" "$owner" "$mode" </dev/null 2>&1)
  skv_session_keeper=("$kind" "$build" "$!" "$(skv_process_start "$!")")
  while IFS= read -r -u "$report" line; do
    case $line in
      "waiting "*)
        echo "$label: another run (${line#waiting }) is using the $kind Wine session of $build; waiting for it to end" >&2 ;;
      "refused "*)
        echo "$label: the $kind Wine session of $build is in use by another run (${line#refused }); run again once it has ended" >&2
        outcome=refused ;;
      "env "*) skv_session_take_env <<<"$line" ;;
      ready) outcome=ready; break ;;
      *) echo "$line" >&2 ;;
    esac
  done
  exec {report}<&-
  case $outcome in
    ready)
      [ -n "$own_display" ] || echo "$label: no display set; a virtual display (Xvfb) at $DISPLAY" >&2
      return 0 ;;
    refused) ;;
    *) echo "$label: the $kind Wine session could not be started" >&2 ;;
  esac
  skv_session_keeper=()
  return 1
}

# Ends the session that this shell opened, if any; nothing else.
skv_session_close() {
  [ "${#skv_session_keeper[@]}" -eq 4 ] && [ -n "${skv_session_keeper[3]}" ] || return 0
  local keeper=("${skv_session_keeper[@]}")
  skv_session_keeper=()
  "$skv_python" "$skv_session_py" stop "${keeper[0]}" "${keeper[1]}" keeper "${keeper[2]}" "${keeper[3]}" || true
  return 0
}

# The processes of a process group that have not ended, as "pid" lines.
skv_group_members() {
  ps -e -o pgid=,pid=,stat= | awk -v group="$1" '$1 == group && $3 !~ /^Z/ { print $2 }'
}

# The command's end by a signal: its child's process group first, then the command
# itself, whose exit trap closes the session. The whole group gets up to 5 s by the
# clock, not only the child: a program in it may still be cleaning up after itself (the
# session check ends its sessions and removes its folders). Wine programs take no notice
# of Ctrl-C, so once the child has ended, the rest of its group is told to end by TERM;
# whatever still runs after the 5 s is killed. Further signals are ignored from here
# on: this end and the close have bounds of their own. The status is the signal's
# however much of the group is left: a kill that finds no process fails, and would end
# the command under `set -e` with 1.
skv_command_signalled() {
  local status=$1 signal=$2 members told="" deadline
  trap '' INT QUIT HUP TERM
  if [ -n "$skv_child" ]; then
    kill -"$signal" -- "-$skv_child" 2>/dev/null || true
    # In microseconds, whatever decimal sign the locale gives EPOCHREALTIME.
    deadline=$((${EPOCHREALTIME//[!0-9]/} + 5000000))
    while members=$(skv_group_members "$skv_child") && [ -n "$members" ]; do
      if [ -z "$told" ] && ! grep -qx "$skv_child" <<<"$members"; then
        kill -TERM -- "-$skv_child" 2>/dev/null || true
        told=yes
      fi
      [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] || break
      sleep 0.1
    done
    kill -KILL -- "-$skv_child" 2>/dev/null || true
  else
    echo "$skv_command_label: ended by SIG$signal" >&2
  fi
  exit "$status"
}

# The command's end, however it ends: its own clean-up, then the session's close.
skv_command_end() {
  trap '' INT QUIT HUP TERM
  skv_command_cleanup
  skv_session_close
}

skv_command_session() {
  skv_command_label=$4
  trap skv_command_end EXIT
  trap 'skv_command_signalled 130 INT' INT
  trap 'skv_command_signalled 131 QUIT' QUIT
  trap 'skv_command_signalled 129 HUP' HUP
  trap 'skv_command_signalled 143 TERM' TERM
  skv_session_open "$@"
}

skv_run_child() {
  # A background job would ignore Ctrl-C's signal; this one takes it as the run passes it on.
  env --default-signal=INT,QUIT setsid "$@" &
  skv_child=$!
  local status=0
  wait "$skv_child" || status=$?
  skv_child=""
  return "$status"
}

# CTest's fixture: the Wine tests of a plain `ctest` run share one session, opened
# before the first and closed after the last of them. CTest itself is the owner, so
# the session also ends when CTest is interrupted. Under a command that opened the
# tests' session already (tools/test.sh), the fixture uses that one.
skv_ctest_setup() {
  local build=$1
  if skv_session_find tests "$build"; then
    echo "uses the Wine session of the run that started CTest"
    return 0
  fi
  # Should this setup be interrupted, the session it was opening ends with it; once
  # open, the session outlives the setup.
  trap 'skv_session_close' EXIT
  trap 'exit 130' INT
  trap 'exit 131' QUIT
  trap 'exit 129' HUP
  trap 'exit 143' TERM
  skv_session_open tests "$build" refuse wine-session "$PPID" || return 1
  skv_session_keeper=()
  echo "opened the tests' Wine session for this CTest run (display $DISPLAY)"
}

skv_ctest_cleanup() {
  if "$skv_python" "$skv_session_py" stop tests "$1" owner "$PPID"; then
    echo "closed the tests' Wine session of this CTest run"
  else
    echo "the tests' Wine session belongs to the run that started CTest; it closes it"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    ctest-setup) skv_ctest_setup "$(cd "$2" && pwd)" ;;
    ctest-cleanup) skv_ctest_cleanup "$(cd "$2" && pwd)" ;;
    *) echo "usage: wine-session.sh ctest-setup|ctest-cleanup BUILD" >&2; exit 2 ;;
  esac
fi
