#!/usr/bin/env bash
# Runs one Windows program under Wine, in the Wine session of the build folder's tests.
# Used as CMake's cross-compiling emulator: CTest and test discovery call it.
#   wine-run.sh PROGRAM.exe [ARGS...]
# The build folder is $SKV_BUILD_DIR, else the nearest folder upwards from the current
# one that holds CMakeCache.txt. LC_ALL passes through: Wine takes the user's default
# language from it.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-session.sh
. "$here/wine-session.sh"

if [ -z "${SKV_BUILD_DIR:-}" ]; then
  dir=$PWD
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "wine-run: no build folder above $PWD" >&2
    exit 2
  fi
  SKV_BUILD_DIR=$dir
fi
build=$(cd "$SKV_BUILD_DIR" && pwd)

# Started by a run that holds the session (tools/test.sh, or CTest through its fixture).
if skv_session_find tests "$build"; then
  exec wine "$@"
fi

# Started outside any run (by hand, or by CTest's test discovery before its fixture):
# a session for this one program, ended with it.
# Its messages matter only when it fails: test discovery runs many such programs. They
# go to a file in the build folder that loses its name at once, so that nothing of it
# stays however the run ends; it is read again through its descriptor.
messages_file=$(mktemp "$build/wine-run-messages.XXXXXX")
exec {messages}>"$messages_file"
rm -f "$messages_file"
if ! skv_command_session tests "$build" refuse wine-run 2>&"$messages"; then
  cat "/dev/fd/$messages" >&2
  exit 2
fi
exec {messages}>&-
skv_run_child wine "$@"
