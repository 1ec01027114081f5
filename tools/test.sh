#!/usr/bin/env bash
# Installs what is missing, builds SKVLauncher.exe and its tests, and runs every test
# under Wine (on a virtual display when none is set). Arguments go to CTest.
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

# Wine on an emulated CPU has been seen to lose a process start (the started program never
# runs); a failed test is therefore run again, up to three runs in all. A test that passes
# only on a later run is named at the end, so that an intermittent fault stays in sight.
total=$(ctest --preset default -N "$@" | sed -n 's/^Total Tests: *//p')
failed_log="$build/Testing/Temporary/LastTestsFailed.log"
failed_names() { [ -f "$failed_log" ] && cut -d: -f2- "$failed_log" | sort; true; }

first_failed=""
still_failed=""
for run in 1 2 3; do
  set +e
  if [ "$run" -eq 1 ]; then
    rm -f "$failed_log"
    ctest --preset default "$@"
  else
    echo "test: run $run of the tests that failed"
    # Reads the list that the run before wrote.
    ctest --preset default --rerun-failed
  fi
  status=$?
  set -e
  still_failed=""
  if [ "$status" -ne 0 ]; then
    still_failed=$(failed_names)
    if [ -z "$still_failed" ]; then
      echo "test: CTest failed without naming a failed test (exit code $status)" >&2
      exit "$status"
    fi
  fi
  [ "$run" -eq 1 ] && first_failed=$still_failed
  [ -z "$still_failed" ] && break
done

needed_rerun=$(comm -23 <(printf '%s\n' "$first_failed" | sed '/^$/d') \
                        <(printf '%s\n' "$still_failed" | sed '/^$/d'))
echo
if [ -n "$needed_rerun" ]; then
  echo "test: passed only on a later run (an intermittent fault to look into):"
  printf '  %s\n' $needed_rerun
else
  echo "test: no test needed more than one run"
fi
if [ -n "$still_failed" ]; then
  echo "test: failed in every run:"
  printf '  %s\n' $still_failed
fi
failed_count=$(printf '%s\n' "$still_failed" | sed '/^$/d' | wc -l)
echo "tests: $((total - failed_count)) passed, $failed_count failed"
[ "$failed_count" -eq 0 ]
