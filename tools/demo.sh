#!/usr/bin/env bash
# Installs what is missing, builds SKVLauncher.exe and runs it in a demo game folder,
# build/demo, beside stand-in game builds.
#   tools/demo.sh [--language N] [LAUNCHER ARGUMENTS...]
# --language N writes LANGUAGE=N (a Windows language identifier, 0 for the user's
# default) into the demo's SKVLauncher.cfg, keeping its other lines; the setting stays
# for later runs. The remaining arguments go to the launcher (for example -mce).
# With no display set, the launcher runs on a virtual display: a screenshot of its
# window is saved to build/demo-screenshot-N.png for --language N (to
# build/demo-screenshot.png without --language), and the run ends. The exit code is the
# launcher's when it ends by itself.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

language=""
case "${1:-}" in
  --language) [ "$#" -ge 2 ] || { echo "demo: --language needs a value" >&2; exit 2; }
              language=$2; shift 2 ;;
  --language=*) language=${1#--language=}; shift ;;
esac
if [ -n "$language" ] && ! [[ "$language" =~ ^-?[0-9]+$ ]]; then
  echo "demo: --language takes a number, a Windows language identifier such as 1041" >&2
  exit 2
fi
bash tools/install-deps.sh

build="$root/build"
own_display=${DISPLAY:-}
# shellcheck source=locked-build.sh
. tools/locked-build.sh
skv_build "$build" demo SKVLauncher skv_stub

# The demo has a Wine session of its own (its own prefix, build/wineprefix-demo, and,
# when DISPLAY is not set, a virtual display of its own), so it can run while the tests
# run. It ends with this script, however that
# ends, and takes every process of the session with it. One demo at a time: the
# session is taken before the demo folder is set up, so that a second demo waits
# instead of changing the settings file under the first.
# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
dump=""
skv_command_cleanup() { [ -z "$dump" ] || rm -f "$dump"; }
skv_command_session demo "$build" wait demo || exit 1

demo="$build/demo"
mkdir -p "$demo"
cp build/SKVLauncher.exe "$demo/"
cp build/tests/skv_stub.exe "$demo/SkarnveilDX9.exe"
cp build/tests/skv_stub.exe "$demo/SkarnveilDX10.exe"
if [ ! -f "$demo/SKVLauncher.cfg" ]; then
  printf 'SILENT=0\r\nDEFAULT=0\r\nLANGUAGE=0\r\n' > "$demo/SKVLauncher.cfg"
fi
if [ -n "$language" ]; then
  # The LANGUAGE line takes the new value (one is added when there is none); the other
  # lines stay as they are.
  awk -v value="$language" '
    /^LANGUAGE=/ { if (!done) printf "LANGUAGE=%s\r\n", value; done = 1; next }
    { print }
    END { if (!done) printf "LANGUAGE=%s\r\n", value }
  ' "$demo/SKVLauncher.cfg" > "$demo/SKVLauncher.cfg.new"
  mv "$demo/SKVLauncher.cfg.new" "$demo/SKVLauncher.cfg"
fi
echo "demo game folder: $demo (settings: $demo/SKVLauncher.cfg)"

# The launcher runs in the background and the script waits for it: a Wine program
# takes no notice of Ctrl-C, but the wait ends on it, and ending the session then ends
# the launcher.
(cd "$demo" && exec wine SKVLauncher.exe "$@") &
launcher=$!
ended() {
  code=0
  wait "$launcher" || code=$?
}
if [ -n "$own_display" ]; then
  # On the user's own display: the launcher runs until the user closes it.
  ended
  echo "SKVLauncher.exe ended with exit code $code"
  exit "$code"
fi

geometry=""
# The window shows within seconds when it shows at all; a launcher that neither shows
# one nor ends within a minute is ended.
for _ in $(seq 1 300); do
  if ! kill -0 "$launcher" 2>/dev/null; then break; fi
  geometry=$(xwininfo -name "SKARNVEIL LAUNCHER" 2>/dev/null || true)
  [ -n "$geometry" ] && break
  sleep 0.2
done
if [ -z "$geometry" ]; then
  if kill -0 "$launcher" 2>/dev/null; then
    echo "SKVLauncher.exe showed no window within a minute and is still running; ending it" >&2
    # Ending the session (the exit trap) ends the launcher.
    exit 1
  fi
  ended
  echo "SKVLauncher.exe showed no window and ended with exit code $code"
  exit "$code"
fi
sleep 2  # let it paint its picture and texts
value() { printf '%s\n' "$geometry" | sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p"; }

screenshot="$build/demo-screenshot${language:+-$language}.png"
dump=$(mktemp "$build/demo-screen.XXXXXX.xwd")
xwd -root -silent >"$dump"
# One command substitution to a command: Debian 12's bash (5.2.15) loses its place in
# the script when a signal's trap runs between two of them, and then goes on.
left=$(value 'Absolute upper-left X')
top=$(value 'Absolute upper-left Y')
width=$(value Width)
height=$(value Height)
"$skv_python" tools/xwd_to_png.py "$dump" "$screenshot" "$left" "$top" "$width" "$height"
rm -f "$dump"
echo "screenshot of the choice window: $screenshot"
