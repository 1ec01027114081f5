#!/usr/bin/env bash
# Builds SKVLauncher.exe a second time, from a copy of the sources in another folder and
# with a build folder of its own, and compares it byte for byte with a file already built:
# the same sources must give the same file, whatever the folder or the moment.
#   check-reproducible.sh SOURCE_DIR BUILT_EXE
set -euo pipefail
source_dir=$1
built=$2

# In the build folder of the file built, under a name of its own: what a run that was
# cut off left, the next run removes. The tools' temporary files go there too (dlltool
# leaves two empty ones behind at each run).
work="$(cd "$(dirname "$built")" && pwd)/reproducible-check"
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
copy="$work/a-second-copy-of-the-sources"
mkdir -p "$copy" "$work/tmp"
export TMPDIR="$work/tmp"

# The sources as the work tree holds them (tracked, and untracked but not ignored);
# without git, everything but build folders.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard \
    | (cd "$source_dir" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) \
    | tar -xf - -C "$copy"
else
  (cd "$source_dir" && tar --exclude=./build --exclude='./build-*' -cf - .) | tar -xf - -C "$copy"
fi

(
  cd "$copy"
  cmake --preset default -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; exit 1; }
  cmake --build --preset default --target SKVLauncher >"$work/build.log" 2>&1 \
    || { cat "$work/build.log" >&2; exit 1; }
)
second="$copy/build/SKVLauncher.exe"

if cmp -s "$built" "$second"; then
  echo "reproducible: $(stat -c %s "$built") bytes, the same in a second build from $copy"
  exit 0
fi
echo "not reproducible: $built and a second build from another folder differ" >&2
echo "sizes: $(stat -c %s "$built") and $(stat -c %s "$second") bytes" >&2
# cmp -l: 1-based offset, then the two bytes in octal.
cmp -l "$built" "$second" 2>/dev/null > "$work/differences" || true
head -n 64 "$work/differences" | while read -r offset first other; do
  printf 'offset %d (0x%x): %02x %02x\n' $((offset - 1)) $((offset - 1)) $((8#$first)) $((8#$other)) >&2
done
count=$(wc -l < "$work/differences")
[ "$count" -le 64 ] || echo "... $count differing bytes in all" >&2
exit 1
