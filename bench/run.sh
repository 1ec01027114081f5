#!/usr/bin/env bash
# Prints SKVLauncher.exe's start-up times and memory under Wine, each against a minimal
# Win32 program doing the comparable platform work.   bench/run.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target skv_startup_bench SKVLauncher skv_stub >/dev/null
build="$root/build"
# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
trap 'skv_wine_stop "$build"' EXIT
skv_wine_start_server "$build"
wine "$build/bench/skv_startup_bench.exe" "${1:-5}"
