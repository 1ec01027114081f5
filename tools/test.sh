#!/usr/bin/env bash
# Installs what is missing, builds SKVLauncher.exe and its tests, and runs every test
# under Wine (on a virtual display when none is set). Arguments go to CTest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

build="$root/build"
# shellcheck source=../tests/harness/wine-session.sh
. tests/harness/wine-session.sh
# shellcheck source=locked-build.sh
. tools/locked-build.sh
# One test run of a build folder at a time: a second one waits here, before it builds.
# The session (display, Wine) lasts for the whole run and ends with it, however it ends.
skv_command_session tests "$build" wait test || exit 1
skv_build "$build" test

# Wine on an emulated CPU has been seen to lose a process start (the started program
# never runs): tools/test_summary.py runs a failed test again, up to three runs in all,
# and names at the end a test that passed only on a later run.
skv_run_child "$skv_python" tools/test_summary.py run --work-dir "$build" -- --preset default "$@"
