# Shared by the harness and the tools: one Wine prefix per build folder, a virtual
# display when there is none, and a persistent wineserver while a run lasts.
# Source it, then call skv_wine_prepare BUILD_DIR (and skv_wine_stop BUILD_DIR at the end).

skv_wine_env() {
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installers: neither is needed and their prompts would block.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# The prefix's own settings, as the text of a .reg file:
# - Wine's window management off: under a bare X server Wine otherwise waits 2 s
#   whenever a window is hidden;
# - no crash dialog, so a crashed program ends with its exception code instead of waiting;
# - fonts as on Windows: Wine's own fonts (Debian's fonts-wine: Tahoma for "MS Shell Dlg",
#   Marlett for the caption's symbols) from the folder where that package puts them,
#   which Debian's Wine does not search by itself; and the dialog font "MS UI Gothic",
#   which is not there, replaced by a font with Latin, Cyrillic, Japanese and Korean
#   glyphs (Debian's fonts-wqy-microhei) instead of one without those scripts.
skv_wine_prefix_settings() {
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' '"ShowCrashDialog"=dword:00000000' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' '"Debugger"=-' '"Auto"="0"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts]' '"Path"="Z:\\usr\\share\\wine\\fonts"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' '"MS UI Gothic"="WenQuanYi Micro Hei"' ''
}

# Creates the prefix once and writes its settings. The marker file .skv-ready holds the
# settings last written: a prefix made with other settings (an older build folder) gets
# the current ones written into it, without being made anew.
skv_wine_init_prefix() {
  local build=$1
  local marker="$WINEPREFIX/.skv-ready"
  skv_wine_prefix_settings | cmp -s - "$marker" 2>/dev/null && return 0
  (
    flock 9
    skv_wine_prefix_settings | cmp -s - "$marker" 2>/dev/null && exit 0
    local fresh=no
    if [ ! -f "$marker" ]; then
      fresh=yes
      rm -rf "$WINEPREFIX"
      echo "wine-session: creating the Wine prefix $WINEPREFIX" >&2
      wineboot -i >/dev/null 2>&1 </dev/null 9>&-
    else
      echo "wine-session: writing the current settings into the Wine prefix $WINEPREFIX" >&2
    fi
    local reg="$build/wineprefix-settings.reg"
    skv_wine_prefix_settings > "$reg"
    wine regedit /S "$(winepath -w "$reg" 2>/dev/null 9>&-)" >/dev/null 2>&1 </dev/null 9>&-
    # A new prefix: let wineboot's programs end. An existing one may have a persistent
    # server running, which this would wait for forever; regedit has ended by now.
    [ "$fresh" = yes ] && wineserver -w
    cp "$reg" "$marker"
  ) 9>"$build/wineprefix.lock"
}

# Starts Xvfb on a free display when DISPLAY is not set, once per build folder.
skv_display() {
  local build=$1
  [ -n "${DISPLAY:-}" ] && return 0
  local record="$build/xvfb.display"
  (
    flock 8
    if [ -f "$record" ] && xdpyinfo -display "$(cut -d' ' -f1 "$record")" >/dev/null 2>&1; then exit 0; fi
    local fdfile="$build/xvfb.fd"
    rm -f "$fdfile"
    setsid Xvfb -displayfd 7 -screen 0 1024x768x24 -nolisten tcp 7>"$fdfile" </dev/null >/dev/null 2>&1 8>&- &
    local pid=$!
    for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    if [ ! -s "$fdfile" ]; then echo "wine-session: Xvfb did not start" >&2; exit 1; fi
    echo ":$(head -n1 "$fdfile") $pid" > "$record"
    echo "wine-session: no display set; started a virtual display (Xvfb) at :$(head -n1 "$fdfile")" >&2
  ) 8>"$build/xvfb.lock" || return 1
  DISPLAY=$(cut -d' ' -f1 "$record")
  export DISPLAY
}

# Keeps one idle Windows program running for the whole run. Wine's own background
# programs (services, device manager, desktop) then start once, detached from any
# test's output, instead of with every test; CTest waits for a test's output to close,
# and they would hold it open.
skv_wine_anchor() {
  local build=$1
  local record="$build/wine-anchor.pid"
  (
    flock 8
    if [ -f "$record" ] && kill -0 "$(cat "$record")" 2>/dev/null; then exit 0; fi
    # The lock's descriptor is closed for the long-lived child, or it would hold the lock.
    SKV_STUB_LOG= SKV_STUB_LIFETIME_MS=4294967295 setsid wine "$build/tests/skv_stub.exe" \
      </dev/null >/dev/null 2>&1 8>&- &
    echo $! > "$record"
    # One short program run to its end, also detached: by then Wine's background
    # programs of this prefix are up.
    wine cmd /c exit </dev/null >/dev/null 2>&1 8>&-
  ) 8>"$build/wine-anchor.lock"
}

skv_wine_prepare() {
  local build=$1
  skv_wine_env "$build"
  skv_display "$build" || return 1
  skv_wine_init_prefix "$build"
  [ -f "$build/tests/skv_stub.exe" ] && skv_wine_anchor "$build"
  return 0
}

skv_wine_start_server() {
  local build=$1
  skv_wine_env "$build"
  skv_display "$build" || return 1
  skv_wine_init_prefix "$build"
  # A persistent wineserver spares every program the server's start-up.
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  skv_wine_anchor "$build"
}

skv_wine_stop() {
  local build=$1
  skv_wine_env "$build"
  wineserver -k >/dev/null 2>&1 || true
  rm -f "$build/wine-anchor.pid"
  local record="$build/xvfb.display"
  if [ -f "$record" ]; then
    kill "$(cut -d' ' -f2 "$record")" 2>/dev/null || true
    rm -f "$record"
  fi
}
