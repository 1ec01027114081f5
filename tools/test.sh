#!/usr/bin/env bash
# Installs what is missing, builds SKVLauncher.exe and its tests, and runs every test
# under Wine (on a virtual display when none is set).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

build="$root/build"
# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
trap 'skv_wine_stop "$build"' EXIT
skv_wine_start_server "$build"
# Wine on an emulated CPU now and then loses a process start (the started program never
# runs); a failed test is therefore run again, up to three runs in all.
ctest --preset default --repeat until-pass:3 "$@"
