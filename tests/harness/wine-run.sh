#!/usr/bin/env bash
# Runs one Windows program under Wine, in the build folder's own Wine prefix.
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
export SKV_BUILD_DIR

skv_wine_prepare "$SKV_BUILD_DIR" || exit 2
exec wine "$@"
