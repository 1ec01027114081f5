# The Wine sessions of a build folder, shared by the commands (tools/test.sh,
# tools/demo.sh, bench/run.sh), by CTest's Wine-session fixture and by wine-run.sh.
#
# A run opens a session of one kind: "tests", "demo" or "bench". Each kind has a Wine
# prefix of its own in the build folder, so that a demo's launcher never meets the
# tests' single-instance guard or their windows, and each session has a display of its
# own (a virtual one, Xvfb, when DISPLAY is not set). One session of a kind at a time:
# a second run of that kind waits for the first or is refused, as its caller chooses.
#
# A keeper process owns each session. It holds the kind's lock, starts the display,
# writes the prefix's settings, and keeps one idle Windows program (the anchor) running
# so that Wine's own background programs start once, detached from any test's output.
# It ends everything of its session when the run closes it, or as soon as the process
# that opened it (its owner) is gone: an interrupted or killed run leaves nothing.
# Should the keeper itself be killed, the anchor ends with it, and the next session of
# the kind ends what is left.
#
# Source it, then call
#   skv_session_open KIND BUILD OWNER_PID wait|refuse LABEL   (exports the environment)
#   skv_session_close KIND BUILD
# and, from a program that a run started (wine-run.sh):
#   skv_session_owned_by_ancestor KIND BUILD && skv_session_use KIND BUILD
# As a script:   wine-session.sh ctest-setup|ctest-cleanup BUILD   (the CTest fixture)
#                wine-session.sh keep ...                          (the keeper itself)

skv_harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skv_wine_env() {
  local kind=$1 build=$2
  if [ "$kind" = tests ]; then
    export WINEPREFIX="$build/wineprefix"
  else
    export WINEPREFIX="$build/wineprefix-$kind"
  fi
  export WINEDEBUG=-all
  # No Mono or Gecko installers: neither is needed and their prompts would block.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The prefix's own settings, one value a line: key, value name and the value as a .reg
# file writes it ("-" deletes it), separated by tabs.
# - Wine's window management off: under a bare X server Wine otherwise waits 2 s
#   whenever a window is hidden;
# - no crash dialog, so a crashed program ends with its exception code instead of waiting;
# - fonts as on Windows: Wine's own fonts (Debian's fonts-wine: Tahoma for "MS Shell Dlg",
#   Marlett for the caption's symbols) from the folder where that package puts them,
#   which Debian's Wine does not search by itself; and the dialog font "MS UI Gothic",
#   which is not there, replaced by a font with Latin, Cyrillic, Japanese and Korean
#   glyphs (Debian's fonts-wqy-microhei) instead of one without those scripts.
skv_wine_prefix_values() {
  cat <<'VALUES'
HKEY_CURRENT_USER\Software\Wine\X11 Driver	Managed	"N"
HKEY_CURRENT_USER\Software\Wine\WineDbg	ShowCrashDialog	dword:00000000
HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug	Debugger	-
HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug	Auto	"0"
HKEY_CURRENT_USER\Software\Wine\Fonts	Path	"Z:\\usr\\share\\wine\\fonts"
HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements	MS UI Gothic	"WenQuanYi Micro Hei"
VALUES
}

# The same settings as the text of a .reg file.
skv_wine_prefix_settings() {
  local key name data previous=""
  printf 'REGEDIT4\r\n\r\n'
  while IFS=$'\t' read -r key name data; do
    if [ "$key" != "$previous" ]; then
      [ -n "$previous" ] && printf '\r\n'
      printf '[%s]\r\n' "$key"
      previous=$key
    fi
    printf '"%s"=%s\r\n' "$name" "$data"
  done < <(skv_wine_prefix_values)
  printf '\r\n'
}

# Reads every setting back from the prefix (through its running wineserver) and names
# those that are not as written. Prints nothing when all are there.
skv_wine_prefix_settings_missing() {
  local key name data expected found
  while IFS=$'\t' read -r key name data; do
    found=$(wine reg query "$key" /v "$name" </dev/null 2>/dev/null | tr -d '\r')
    case "$data" in
      -)
        if printf '%s\n' "$found" | grep -qF "    $name    "; then echo "$key\\$name (still set)"; fi
        continue ;;
      dword:*) expected="    $name    REG_DWORD    0x$(printf '%x' $((16#${data#dword:})))" ;;
      *) data=${data#\"}; data=${data%\"}; expected="    $name    REG_SZ    ${data//\\\\/\\}" ;;
    esac
    printf '%s\n' "$found" | grep -qxF "$expected" || echo "$key\\$name"
  done < <(skv_wine_prefix_values)
}

skv_session_file() { echo "$2/wine-$1.$3"; }
skv_session_field() { sed -n "s/^$3=//p" "$(skv_session_file "$1" "$2" session)" 2>/dev/null | head -n1; }

skv_process_alive() {
  [ -n "$1" ] && [ -r "/proc/$1/stat" ] || return 1
  # A process that has ended but is not yet reaped (a zombie) counts as gone.
  [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)" != Z ]
}

skv_process_command() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | sed 's/ *$//'; }

# True when the session's record names a keeper that is still running.
skv_session_live() {
  local keeper
  keeper=$(skv_session_field "$1" "$2" keeper)
  skv_process_alive "$keeper" && skv_process_command "$keeper" | grep -q 'wine-session\.sh keep '
}

# "pid N: COMMAND" of the run that holds the session, for messages.
skv_session_holder() {
  local owner
  owner=$(skv_session_field "$1" "$2" owner)
  if skv_process_alive "$owner"; then
    echo "pid $owner: $(skv_process_command "$owner")"
  else
    echo "a run that is still starting or ending"
  fi
}

# True when the live session was opened by this shell or by one of its ancestors: a
# program that a run started (a test under the run's CTest) uses the run's session.
skv_session_owned_by_ancestor() {
  local owner pid=$BASHPID
  skv_session_live "$1" "$2" || return 1
  [ "$(skv_session_field "$1" "$2" state)" = ready ] || return 1
  owner=$(skv_session_field "$1" "$2" owner)
  while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    [ "$pid" = "$owner" ] && return 0
    pid=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
  done
  return 1
}

# Takes over the environment of a live session.
skv_session_use() {
  skv_wine_env "$1" "$2"
  DISPLAY=$(skv_session_field "$1" "$2" display)
  export DISPLAY
}

skv_session_open() {
  local kind=$1 build owner=$3 mode=$4 label=$5
  mkdir -p "$2" && build=$(cd "$2" && pwd) || return 1
  local lock_fd holder keeper token
  exec {lock_fd}>>"$(skv_session_file "$kind" "$build" lock)"
  if ! flock -n "$lock_fd"; then
    holder=$(skv_session_holder "$kind" "$build")
    if [ "$mode" = refuse ]; then
      echo "$label: the $kind Wine session of $build is in use by another run ($holder); run again once it has ended" >&2
      exec {lock_fd}>&-
      return 1
    fi
    echo "$label: another run ($holder) is using the $kind Wine session of $build; waiting for it to end" >&2
    flock "$lock_fd"
  fi
  # The keeper takes over the lock: its copy of the descriptor holds it from here on.
  token="$BASHPID.$(date +%s%N)"
  local log record
  log=$(skv_session_file "$kind" "$build" log)
  record=$(skv_session_file "$kind" "$build" session)
  : >"$log"
  setsid bash "$skv_harness_dir/wine-session.sh" keep "$kind" "$build" "$owner" "$lock_fd" "$token" \
    </dev/null >>"$log" 2>&1 &
  exec {lock_fd}>&-
  local waited=0 state
  while :; do
    if [ "$(skv_session_field "$kind" "$build" token)" = "$token" ]; then
      state=$(skv_session_field "$kind" "$build" state)
      [ "$state" = starting ] || break
      skv_process_alive "$(skv_session_field "$kind" "$build" keeper)" || break
    elif [ "$waited" -ge 300 ]; then
      # The keeper writes its record at once: none after 30 s means it never ran.
      break
    fi
    waited=$((waited + 1))
    sleep 0.1
  done
  if [ "$(skv_session_field "$kind" "$build" token)" != "$token" ] \
     || [ "$(skv_session_field "$kind" "$build" state)" != ready ]; then
    echo "$label: the $kind Wine session could not be started:" >&2
    sed 's/^/  /' "$log" >&2
    return 1
  fi
  [ -s "$log" ] && cat "$log" >&2
  skv_session_use "$kind" "$build"
  [ "$(skv_session_field "$kind" "$build" xvfb)" = none ] \
    || echo "$label: no display set; a virtual display (Xvfb) at $DISPLAY" >&2
  return 0
}

# Ends the session: the keeper ends every process of it, then this returns.
skv_session_close() {
  local kind=$1 build
  build=$(cd "$2" 2>/dev/null && pwd) || return 0
  skv_session_live "$kind" "$build" || return 0
  local keeper
  keeper=$(skv_session_field "$kind" "$build" keeper)
  kill -TERM "$keeper" 2>/dev/null
  for _ in $(seq 1 600); do
    skv_process_alive "$keeper" || break
    sleep 0.1
  done
  if skv_process_alive "$keeper"; then
    echo "wine-session: the keeper of the $kind session (pid $keeper) did not end; ending it" >&2
    kill -KILL "$keeper" 2>/dev/null
  fi
  # What the keeper reported while ending (processes it had to kill, for instance).
  local log
  log=$(skv_session_file "$kind" "$build" log)
  [ -s "$log" ] && sed 's/^/wine-session: /' "$log" >&2
  return 0
}

# The Wine processes of this prefix that are still running, as "pid command" lines.
skv_wine_processes() {
  local dir pid exe
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$BASHPID" ] && continue
    exe=$(readlink "$dir/exe" 2>/dev/null) || continue
    case "${exe##*/}" in wine*|qemu-i386*) ;; *) continue ;; esac
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
    echo "$pid $(skv_process_command "$pid")"
  done
}

# Creates the prefix once and writes its settings, with no wineserver of the prefix
# running. The marker file .skv-ready holds the settings last written and read back: a
# prefix made with other settings (an older build folder) gets the current ones written
# into it without being made anew. Prints "written" when it wrote them.
skv_wine_init_prefix() {
  local marker="$WINEPREFIX/.skv-ready"
  local reg="$WINEPREFIX-settings.reg"
  skv_wine_prefix_settings >"$reg"
  cmp -s "$reg" "$marker" && return 0
  if [ ! -f "$marker" ]; then
    rm -rf "$WINEPREFIX"
    echo "wine-session: creating the Wine prefix $WINEPREFIX" >&2
    if ! timeout 900 wineboot -i >/dev/null 2>&1 </dev/null; then
      echo "wine-session: wineboot could not create the Wine prefix $WINEPREFIX" >&2
      return 1
    fi
  else
    echo "wine-session: writing the current settings into the Wine prefix $WINEPREFIX" >&2
  fi
  if ! wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 </dev/null; then
    echo "wine-session: regedit could not import $reg into $WINEPREFIX" >&2
    return 1
  fi
  # The server saves the registry to the prefix when it ends.
  if ! timeout 300 wineserver -w; then
    echo "wine-session: the Wine prefix's programs did not end; its settings are not saved" >&2
    return 1
  fi
  echo written
}

skv_keeper() {
  local kind=$1 build=$2 owner=$3 lock_fd=$4 token=$5
  local record stopping="" xvfb_pid="" anchor_fd="" anchor_pid=""
  record=$(skv_session_file "$kind" "$build" session)
  trap '' INT HUP QUIT
  trap 'stopping=yes' TERM
  skv_wine_env "$kind" "$build"

  write_record() {
    printf '%s\n' "token=$token" "state=$1" "keeper=$BASHPID" "owner=$owner" \
      "display=${DISPLAY:-}" "xvfb=${xvfb_pid:-none}" >"$record.new"
    mv "$record.new" "$record"
  }
  # Ends every Wine process of the prefix: the server ends what it knows of; what
  # outlived it (a server killed hard leaves its programs behind) is named and killed.
  end_prefix_processes() {
    wineserver -k >/dev/null 2>&1 {lock_fd}>&-
    timeout 30 wineserver -w >/dev/null 2>&1 {lock_fd}>&-
    local left
    left=$(skv_wine_processes)
    if [ -n "$left" ]; then
      echo "ended Wine processes that outlived their server:"
      printf '%s\n' "$left" | sed 's/^/  /'
      printf '%s\n' "$left" | while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done
    fi
  }
  end_session() {
    # Closing the anchor's input ends the anchor; the server ends the rest.
    [ -n "$anchor_fd" ] && exec {anchor_fd}>&-
    end_prefix_processes
    if [ -n "$xvfb_pid" ]; then
      kill -TERM "$xvfb_pid" 2>/dev/null
      wait "$xvfb_pid" 2>/dev/null
    fi
    [ -n "$anchor_pid" ] && wait "$anchor_pid" 2>/dev/null
    rm -f "$record" "$(skv_session_file "$kind" "$build" display)"
  }
  fail() {
    echo "$1" >&2
    end_session
    write_record failed
    exit 1
  }

  # The previous record is read before this session's replaces it.
  local stale_xvfb
  stale_xvfb=$(skv_session_field "$kind" "$build" xvfb)
  write_record starting
  # An earlier session of this kind whose keeper was killed: end what it left. Holding
  # the lock, no other run of this kind is using the prefix.
  if [ -n "$stale_xvfb" ] && [ "$stale_xvfb" != none ] && skv_process_command "$stale_xvfb" | grep -q '^Xvfb '; then
    kill -TERM "$stale_xvfb" 2>/dev/null
  fi
  [ -d "$WINEPREFIX" ] && end_prefix_processes

  if [ -z "${DISPLAY:-}" ]; then
    local display_file
    display_file=$(skv_session_file "$kind" "$build" display)
    rm -f "$display_file"
    Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$display_file" </dev/null >/dev/null 2>&1 {lock_fd}>&- &
    xvfb_pid=$!
    for _ in $(seq 1 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    [ -s "$display_file" ] || fail "Xvfb did not start"
    DISPLAY=":$(head -n1 "$display_file")"
    export DISPLAY
  fi

  local written
  written=$(skv_wine_init_prefix {lock_fd}>&-) || fail "the Wine prefix $WINEPREFIX is not ready"

  # The anchor: a program that waits for a line on an input that only this keeper
  # writes to. It ends when the session ends, or when this keeper goes, however it goes.
  exec {anchor_fd}> >(exec wine cmd /c "set /p anchor=" >/dev/null 2>&1 {lock_fd}>&-)
  anchor_pid=$!
  # One short program run to its end: by then Wine's background programs are up.
  wine cmd /c exit </dev/null >/dev/null 2>&1 {lock_fd}>&-
  skv_process_alive "$anchor_pid" || fail "the Wine session's idle program ended at once"

  if [ -n "$written" ]; then
    local missing
    missing=$(skv_wine_prefix_settings_missing {lock_fd}>&-)
    [ -z "$missing" ] || fail "$(printf '%s\n' "the settings written into $WINEPREFIX were not there when read back; the prefix is not marked ready and gets them written again on its next use. Missing:" "$missing")"
    cp "$WINEPREFIX-settings.reg" "$WINEPREFIX/.skv-ready.new" && mv "$WINEPREFIX/.skv-ready.new" "$WINEPREFIX/.skv-ready"
  fi

  write_record ready
  while [ -z "$stopping" ] && skv_process_alive "$owner"; do
    sleep 0.5 {lock_fd}>&- &
    wait $! 2>/dev/null
  done
  # Everything the session reports from here on goes to whoever closes it.
  : >"$(skv_session_file "$kind" "$build" log)"
  end_session
}

# CTest's fixture: the Wine tests of a plain `ctest` run share one session, opened
# before the first and closed after the last of them. CTest itself is the owner, so
# the session also ends when CTest is interrupted. Under a command that opened the
# tests' session already (tools/test.sh), the fixture uses that one.
skv_ctest_setup() {
  local build=$1 ctest_pid=$PPID
  if skv_session_owned_by_ancestor tests "$build"; then
    echo "uses the Wine session of the run that started CTest ($(skv_session_holder tests "$build"))"
    return 0
  fi
  skv_session_open tests "$build" "$ctest_pid" refuse wine-session || return 1
  echo "opened the tests' Wine session for this CTest run (display $DISPLAY)"
}

skv_ctest_cleanup() {
  local build=$1 ctest_pid=$PPID
  if skv_session_live tests "$build" && [ "$(skv_session_field tests "$build" owner)" = "$ctest_pid" ]; then
    skv_session_close tests "$build"
    echo "closed the tests' Wine session of this CTest run"
  else
    echo "the tests' Wine session belongs to the run that started CTest; it closes it"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    keep) shift; skv_keeper "$@" ;;
    ctest-setup) skv_ctest_setup "$(cd "$2" && pwd)" ;;
    ctest-cleanup) skv_ctest_cleanup "$(cd "$2" && pwd)" ;;
    *) echo "usage: wine-session.sh ctest-setup|ctest-cleanup BUILD" >&2; exit 2 ;;
  esac
fi
