#!/usr/bin/env bash
# The Wine sessions of wine-session.sh, in build folders of their own that start from
# a copy of a ready prefix:   check-wine-session.sh BUILD [settings|ends]
# BUILD is the build folder whose tests' prefix is copied (its CTest fixture made it).
# Checked: a second run is refused, and a waiting run that is interrupted ends alone;
# closing, the end of the run that opened a session, or a keeper killed hard, leave
# nothing running, and nothing of another session is touched; a prefix whose settings
# were lost is not marked ready and is repaired on its next use; an open interrupted
# in the middle of making a prefix ends at once and leaves nothing.
# The two series of checks ("settings" and "ends") run side by side, each in a build
# folder of its own; given one, only that series runs.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-session.sh
. "$here/wine-session.sh"
source_build=$(cd "$1" && pwd)
# The sessions here have displays of their own, whatever the caller has.
unset DISPLAY

if [ "$#" -eq 1 ]; then
  outputs=$(mktemp -d /tmp/skv-session-check-output.XXXXXX)
  series=()
  trap 'kill "${series[@]}" 2>/dev/null; wait; rm -rf "$outputs"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  for part in settings ends; do
    # Each series sends Ctrl-C's signal to runs of its own, which must not start
    # with it ignored, as a background job's would be.
    env --default-signal=INT,QUIT bash "${BASH_SOURCE[0]}" "$source_build" "$part" >"$outputs/$part" 2>&1 &
    series+=($!)
  done
  status=0
  for pid in "${series[@]}"; do wait "$pid" || status=1; done
  series=()
  cat "$outputs/settings" "$outputs/ends"
  [ "$status" -eq 0 ] && echo "all checks passed"
  exit "$status"
fi

part=$2
build=$(mktemp -d /tmp/skv-session-check.XXXXXX)
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
decoys=()
cleanup() {
  trap '' INT TERM
  skv_session_close 2>/dev/null
  local pid
  for pid in "${owner:-}" "${opener:-}" "${decoys[@]}"; do [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; done
  for pid in $(leftovers | cut -d' ' -f1); do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$build"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Every process of the check's session: its keepers, and what the session's own
# listing finds (Xvfb, the Wine processes of the prefix).
leftovers() {
  pgrep -f -- "wine_session.py keep tests $build " | sed 's/$/ keeper/'
  "$skv_python" "$skv_session_py" processes tests "$build"
}

# "PID START" of the listed processes ("PID ..." lines), taken while they run.
with_start() {
  local pid
  while read -r pid _; do echo "$pid $(skv_process_start "$pid")"; done
}
running_now() { leftovers | with_start; }

# The processes of an earlier listing that still run (a pid and start time name one).
still_running() {
  local pid start
  while read -r pid start; do
    [ -n "$start" ] && [ "$(skv_process_start "$pid")" = "$start" ] && echo "$pid"
  done <<<"$1"
}

# Expects the session to be gone within a few seconds: nothing in the listing, and
# none of the processes taken while it ran.
expect_nothing_left() {
  local what=$1 taken=$2 left="" deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ]; do
    left=$(leftovers; still_running "$taken")
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  fail "left running $what: $(printf '%s\n' "$left" | sort -u | tr '\n' ' ')"
}

# The listing must see the session's parts while they run, or "nothing left" proves nothing.
expect_listed() {
  local listing piece
  listing=$(leftovers)
  for piece in keeper Xvfb wineserver; do
    grep -q "$piece" <<<"$listing" || fail "$1: the listing of the session's processes lacks its $piece: $listing"
  done
}

# Starts an opener as a run of its own (a process group, as a terminal's job), whose
# messages go to $build/opener.out.
start_opener() {
  env --default-signal=INT,QUIT setsid \
    bash -c '. "$1"; skv_command_session tests "$2" wait opener && echo opened; sleep 600' \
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

# wait_for CONDITION [SECONDS]: true once the condition holds, false after the time.
wait_for() {
  local deadline=$((SECONDS + ${2:-60}))
  until eval "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

in_session() { (skv_session_take_env <<<"$session_env"; "$@") >/dev/null 2>&1; }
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

  section "the next session repairs the prefix; a second run is refused, a waiting run interrupted"
  open_session tests "$build" refuse check 2>/dev/null || fail "the repairing session did not open"
  for value in "${lost_settings[@]}"; do
    grep -qxF "$value" "$build/wineprefix/user.reg" || fail "still missing after the repair: $value"
  done
  cmp -s "$marker" "$build/wineprefix-settings.reg" || fail "the repaired prefix is not marked ready"
  take_session_env
  expect_listed "an open session"
  taken=$(running_now)
  parts=$(leftovers | grep -E ' keeper$|Xvfb|wineserver|set /p anchor=' | with_start)
  message=$( (skv_session_open tests "$build" refuse second) 2>&1) && fail "a second run was let into the session"
  case "$message" in
    *"second: the tests Wine session of $build is in use by another run (pid $BASHPID: "*) ;;
    *) fail "the refusal does not name the holder: $message" ;;
  esac
  start_opener
  wait_for 'grep -q "waiting for it to end" "$build/opener.out"' || fail "the second run did not say that it waits"
  interrupt_opener "a waiting run"
  [ "$(still_running "$parts" | wc -l)" -eq "$(wc -l <<<"$parts")" ] \
    || fail "interrupting a waiting run ended parts of the session that it waited for"
  in_session wine cmd /c exit || fail "the session did not run a program after the waiting run was interrupted"
  skv_session_close 2>/dev/null
  expect_nothing_left "after closing" "$taken"

}

ends_checks() {
  section "a keeper killed hard"
  open_session tests "$build" refuse check 2>/dev/null || fail "the session did not open"
  expect_listed "an open session"
  taken=$(running_now)
  keeper=$(leftovers | sed -n 's/ keeper$//p')
  anchor=$(leftovers | sed -n 's/ .*set \/p anchor=.*//p')
  kill -KILL "$keeper"
  skv_session_keeper=()
  wait_for '[ -z "$(still_running "$(grep "^$anchor " <<<"$taken")")" ]' \
    || fail "the idle program did not end with its killed keeper"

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
  expect_listed "the next session"
  taken=$(running_now)
  kill "$owner"; wait "$owner" 2>/dev/null; owner=""
  expect_nothing_left "after its owner ended" "$taken"
  for pid in "${decoys[@]}"; do
    skv_process_alive "$pid" || fail "a process of another session ($(tr '\0' ' ' <"/proc/$pid/cmdline")) was ended"
  done

  section "an open interrupted while it makes a new prefix"
  rm -f "$marker"
  start_opener
  wait_for 'leftovers | grep -q wineserver' || fail "no Wine server came up while the prefix was being made"
  grep -q "creating the Wine prefix" "$build/opener.out" || fail "the opener did not say that it makes the prefix"
  taken=$(running_now)
  interrupt_opener "an open making a prefix"
  expect_nothing_left "after an interrupted open" "$taken"

}

"$2_checks"
section ""
[ "$failures" -eq 0 ]
