#!/usr/bin/env bash
# Prints SKVLauncher.exe's start-up times and memory under Wine, each against a minimal
# Win32 program doing the comparable platform work.   bench/run.sh [RUNS]
# Exits non-zero when a figure could not be measured in any run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
build="$root/build"
# shellcheck source=../tools/locked-build.sh
. tools/locked-build.sh
skv_build "$build" bench skv_startup_bench SKVLauncher skv_stub >/dev/null
# A Wine session of its own (prefix build/wineprefix-bench and, when DISPLAY is not set,
# a virtual display of its own): the figures are not disturbed by, and do not disturb,
# a test run or a demo. It ends with this
# script, however that ends.
# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
skv_command_session bench "$build" wait bench || exit 1
skv_run_child wine "$build/bench/skv_startup_bench.exe" "${1:-5}"
