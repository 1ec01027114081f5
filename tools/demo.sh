#!/usr/bin/env bash
# Installs what is missing, builds SKVLauncher.exe and runs it in a demo game folder,
# build/demo, beside stand-in game builds.
#   tools/demo.sh [--language N] [LAUNCHER ARGUMENTS...]
# --language N writes LANGUAGE=N (a Windows language identifier, 0 for the user's
# default) into the demo's SKVLauncher.cfg, keeping its other lines; the setting stays
# for later runs. The remaining arguments go to the launcher (for example -mce).
# With no display set, the launcher runs on a virtual display: a screenshot of its
# window is saved to build/demo-screenshot.png (build/demo-screenshot-N.png with
# --language N) and the run ends.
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
cmake --preset default >/dev/null
cmake --build --preset default --target SKVLauncher skv_stub

build="$root/build"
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

# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
if [ -n "${DISPLAY:-}" ]; then
  skv_wine_env "$build"
  skv_wine_init_prefix "$build"
  set +e
  (cd "$demo" && wine SKVLauncher.exe "$@")
  echo "SKVLauncher.exe ended with exit code $?"
  exit 0
fi

echo "no display is set: running on a virtual display (Xvfb)"
trap 'skv_wine_stop "$build"' EXIT
skv_wine_start_server "$build"
(cd "$demo" && exec wine SKVLauncher.exe "$@") &
launcher=$!
geometry=""
for _ in $(seq 1 300); do
  if ! kill -0 "$launcher" 2>/dev/null; then break; fi
  geometry=$(xwininfo -name "SKARNVEIL LAUNCHER" 2>/dev/null || true)
  [ -n "$geometry" ] && break
  sleep 0.2
done
if [ -z "$geometry" ]; then
  wait "$launcher"; code=$?
  echo "SKVLauncher.exe showed no window and ended with exit code $code"
  exit 0
fi
sleep 2  # let it paint its picture and texts
value() { printf '%s\n' "$geometry" | sed -n "s/^ *$1: *\(-\?[0-9]*\).*/\1/p"; }
xwd -root -silent > "$build/demo-screen.xwd"
screenshot="$build/demo-screenshot${language:+-$language}.png"
python3 tools/xwd_to_png.py "$build/demo-screen.xwd" "$screenshot" \
  "$(value 'Absolute upper-left X')" "$(value 'Absolute upper-left Y')" "$(value Width)" "$(value Height)"
echo "screenshot of the choice window: $screenshot"
