#!/usr/bin/env bash
# The Wine sessions of wine-session.sh in a build folder of their own: a second run of
# a kind is refused while the first holds the session; closing, or the end of the run
# that opened it, leaves no process of the prefix; and a prefix whose settings were
# lost (its wineserver killed before it saved them) is not marked ready and is
# repaired on its next use.   check-wine-session.sh
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-session.sh
. "$here/wine-session.sh"

build=$(mktemp -d /tmp/skv-session-check.XXXXXX)
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
cleanup() {
  skv_session_close tests "$build" 2>/dev/null
  [ -n "${owner:-}" ] && kill "$owner" 2>/dev/null
  rm -rf "$build"
}
trap cleanup EXIT

# Every process of the session: its keeper, its Xvfb and the Wine processes of its prefix.
leftovers() {
  skv_wine_env tests "$build"
  skv_wine_processes
  local dir
  for dir in /proc/[0-9]*; do
    case "$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null)" in
      *"wine-session.sh keep tests $build "*) echo "${dir#/proc/} keeper" ;;
    esac
  done
  local xvfb
  xvfb=$(skv_session_field tests "$build" xvfb)
  [ -n "$xvfb" ] && [ "$xvfb" != none ] && skv_process_alive "$xvfb" && echo "$xvfb Xvfb"
}

echo "--- a session opened and closed"
skv_session_open tests "$build" "$BASHPID" refuse check || fail "the first session did not open"
marker="$build/wineprefix/.skv-ready"
cmp -s "$marker" "$build/wineprefix-settings.reg" || fail "the new prefix is not marked ready"
message=$( (skv_session_open tests "$build" "$BASHPID" refuse second) 2>&1) \
  && fail "a second run was let into the session"
case "$message" in
  *"second: the tests Wine session of $build is in use by another run (pid $BASHPID: "*) ;;
  *) fail "the refusal does not name the holder: $message" ;;
esac
skv_session_close tests "$build" 2>/dev/null
left=$(leftovers)
[ -z "$left" ] || fail "left running after closing: $left"

echo "--- the run that opened it ends without closing it"
sleep 300 & owner=$!
skv_session_open tests "$build" "$owner" refuse check || fail "the session for another owner did not open"
kill "$owner"; wait "$owner" 2>/dev/null; owner=""
for _ in $(seq 1 100); do
  [ -z "$(leftovers)" ] && break
  sleep 0.1
done
left=$(leftovers)
[ -z "$left" ] || fail "left running 10 s after its owner ended: $left"

echo "--- settings lost before the wineserver saved them"
# Two settings taken out, and a marker of other settings, as in a prefix made by an
# older build folder: the next session writes the settings again.
skv_wine_env tests "$build"
wine reg delete 'HKEY_CURRENT_USER\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1
wine reg delete 'HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /f >/dev/null 2>&1
wineserver -w
echo "older settings" >"$marker"
# The fault: a wine that kills the prefix's wineserver hard right after regedit has
# imported the settings, before the server has saved them.
shim="$build/shim"
mkdir -p "$shim"
cat >"$shim/wine" <<SHIM
#!/usr/bin/env bash
if [ "\$1" = regedit ]; then
  $(command -v wine) "\$@"; status=\$?
  . "$here/wine-session.sh"
  skv_wine_processes | while read -r pid command; do
    case "\$command" in */wineserver*) kill -KILL "\$pid" ;; esac
  done
  exit \$status
fi
exec $(command -v wine) "\$@"
SHIM
chmod +x "$shim/wine"
message=$(PATH="$shim:$PATH" skv_session_open tests "$build" "$BASHPID" refuse check 2>&1) \
  && fail "the session opened although its settings were lost"
case "$message" in
  *"were not there when read back"*"X11 Driver\\Managed"*"Replacements\\MS UI Gothic"*) ;;
  *) fail "the failure does not name the lost settings: $message" ;;
esac
[ "$(cat "$marker")" = "older settings" ] || fail "the marker was written although the settings were lost"
left=$(leftovers)
[ -z "$left" ] || fail "left running after the failed start: $left"

echo "--- the next session repairs the prefix"
skv_session_open tests "$build" "$BASHPID" refuse check 2>/dev/null || fail "the repairing session did not open"
missing=$(skv_wine_prefix_settings_missing)
[ -z "$missing" ] || fail "still missing after the repair: $missing"
cmp -s "$marker" "$build/wineprefix-settings.reg" || fail "the repaired prefix is not marked ready"
skv_session_close tests "$build" 2>/dev/null

[ "$failures" -eq 0 ] && echo "all checks passed"
[ "$failures" -eq 0 ]
