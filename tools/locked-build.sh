# Configures and builds in the build folder, one command at a time: the commands
# (test, demo, benchmark) may run at once on one checkout, and two builds into the same
# tree would trample each other. Source it, then: skv_build BUILD LABEL [TARGET...]
skv_build() {
  local build=$1 label=$2
  shift 2
  local lock_fd status=0 targets=()
  [ "$#" -gt 0 ] && targets=(--target "$@")
  mkdir -p "$build"
  exec {lock_fd}>>"$build/build.lock"
  if ! flock -n "$lock_fd"; then
    echo "$label: another command is building in $build; waiting for it to finish" >&2
    flock "$lock_fd"
  fi
  # The tools' temporary files stay in the build folder (dlltool leaves two empty ones
  # behind at each run).
  mkdir -p "$build/tmp"
  { TMPDIR="$build/tmp" cmake --preset default >/dev/null \
      && TMPDIR="$build/tmp" cmake --build --preset default "${targets[@]}"; } {lock_fd}>&- \
    || status=$?
  exec {lock_fd}>&-
  return "$status"
}
