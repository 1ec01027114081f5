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
results=""
trap 'skv_session_close tests "$build"; [ -z "$results" ] || rm -rf "$results"' EXIT
trap 'echo "test: interrupted; no summary" >&2; exit 130' INT
trap 'echo "test: ended by a signal; no summary" >&2; exit 143' TERM HUP
skv_session_open tests "$build" "$BASHPID" wait test
skv_build "$build" test

# Wine on an emulated CPU has been seen to lose a process start (the started program never
# runs); a failed test is therefore run again, up to three runs in all, with the caller's
# options. A test that passes only on a later run is named at the end, so that an
# intermittent fault stays in sight. What each run did comes from its own JUnit file.
results=$(mktemp -d "$build/Testing-run.XXXXXX")
ctest --preset default --show-only=json-v1 "$@" >"$results/selected.json" 2>/dev/null || true
runs=()
rerun=""
first_status=0
for run in 1 2 3; do
  selection=()
  if [ "$run" -gt 1 ]; then
    echo "test: run $run of the tests that failed"
    # CTest takes the last -R given: the caller's own selection gives way to the list.
    selection=(-R "$rerun")
  fi
  set +e
  ctest --preset default "$@" "${selection[@]}" --output-junit "$results/run-$run.xml"
  status=$?
  set -e
  [ "$run" -eq 1 ] && first_status=$status
  runs+=("$results/run-$run.xml")
  rerun=$(python3 tools/test_summary.py rerun "$results/selected.json" "${runs[@]}")
  [ -n "$rerun" ] || break
done

set +e
python3 tools/test_summary.py report "$results/selected.json" "${runs[@]}"
outcome=$?
set -e
if [ "$outcome" -eq 3 ]; then
  # Nothing ran: a listing (-N), a selection that matched nothing, or CTest failed first.
  exit "$first_status"
fi
exit "$outcome"
