#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (run as root),
# and makes sure 32-bit Windows programs can run under Wine here.
# Does nothing when everything is already present and working.
set -euo pipefail

# fonts-wine (Wine's own Tahoma, Marlett and the like, only a recommendation of wine) and
# fonts-wqy-microhei (Latin, Cyrillic, Japanese and Korean glyphs in one 5 MB font) give
# the project's Wine prefixes the fonts the choice window has on Windows; the prefix
# settings in tests/harness/wine_session.py point Wine at them.
packages=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386
          fonts-wine fonts-wqy-microhei
          xvfb x11-utils x11-apps xauth cmake make googletest python3 libxml2-utils file procps
          libz-mingw-w64-dev)
backports_list=/etc/apt/sources.list.d/bookworm-backports.sources
qemu_binfmt=/proc/sys/fs/binfmt_misc/qemu-i386

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: $1; run this script as root to set it up" >&2
    exit 1
  fi
}
apt_updated=no
apt_update() {
  if [ "$apt_updated" = no ]; then apt-get update -qq; apt_updated=yes; fi
}

missing=()
for p in "${packages[@]}"; do have "$p" || missing+=("$p"); done
if [ "${#missing[@]}" -gt 0 ]; then
  as_root "missing packages: ${missing[*]}"
  echo "install-deps: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt_update
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine's 32-bit half is a 32-bit Linux program. Some kernels (virtual machines that
# offer no 32-bit compatibility mode) refuse to run those; there, user-mode QEMU
# runs them through binfmt_misc. QEMU before 8.0 walks its page tables page by page
# on every mmap and makes each Wine process start take about a minute, so the
# backported QEMU is used.
runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
if ! runs_32bit; then
  qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)
  case "$qemu_version" in
    1:[1-9][0-9].*|1:[89].*) ;;
    *)
      as_root "this kernel cannot run 32-bit programs; QEMU user-mode emulation is needed"
      echo "install-deps: this kernel runs no 32-bit programs; installing QEMU user-mode emulation"
      if [ ! -f "$backports_list" ]; then
        # The backports suite comes from the same archive as the machine's own bookworm.
        apt_update
        archive=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 2>/dev/null \
                  | awk '$1 == "bookworm" { print $2; exit }')
        if [ -z "$archive" ]; then
          echo "install-deps: no bookworm archive is configured for apt" >&2
          exit 1
        fi
        printf '%s\n' 'Types: deb' "URIs: $archive" 'Suites: bookworm-backports' 'Components: main' \
          'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' > "$backports_list"
        apt_updated=no
      fi
      export DEBIAN_FRONTEND=noninteractive
      apt_update
      apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user-static >/dev/null
      ;;
  esac
  as_root "32-bit programs need a binfmt_misc entry for QEMU"
  [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  qemu=$(readlink -f /usr/bin/qemu-i386-static)
  # The F flag opens the interpreter at registration: re-register so that an
  # upgraded QEMU is the one in use.
  [ -e "$qemu_binfmt" ] && echo -1 > "$qemu_binfmt"
  printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:${qemu}:F" \
    > /proc/sys/fs/binfmt_misc/register
  if ! runs_32bit; then
    echo "install-deps: 32-bit programs still do not run; Wine cannot run the launcher here" >&2
    exit 1
  fi
fi
