#!/usr/bin/env bash
# Installs the amd64 .deb of DIST with dpkg in a minimal Debian 11 root and a
# Debian 12 one (mmdebstrap's essential packages, from the machine's own
# package source) and runs the scripted save there: colour 0 gets pen 3,
# colour 1 pen 12. The two roots are made side by side, in FOLDER.
# Usage: tests/debian_roots_test.sh DIST FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(cd "$1" && pwd -P)
version=$(sed -n 's/^project(pensetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$dist/pensetup_${version}_amd64.deb
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: making a root and running in it (chroot) needs root"
  exit 77
fi
rm -rf "$2"
mkdir -p "$2"
base=$(cd "$2" && pwd -P)
# The archive the machine's own Debian comes from serves the older release
# too.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk -v suite="$codename" '$2 == suite { print $1; exit }')
[ -n "$mirror" ] || { echo "FAIL: no package source for $codename in apt's lists (apt-get update)" >&2; exit 1; }

in_root() { # SUITE
  local root=$base/$1 status=0 bytes
  mmdebstrap --variant=essential --quiet "$1" "$root" "deb $mirror $1 main" >"$base/$1.log" 2>&1 ||
    { tail -n 20 "$base/$1.log" >&2; echo "FAIL: mmdebstrap $1" >&2; return 1; }
  cp "$deb" "$root/tmp/"
  chroot "$root" dpkg -i "/tmp/${deb##*/}" >>"$base/$1.log" 2>&1 ||
    { tail -n 20 "$base/$1.log" >&2; echo "FAIL: dpkg -i ${deb##*/} in $1" >&2; return 1; }
  mkdir "$root/tmp/work"
  chroot "$root" sh -c "cd /tmp/work && printf '0312\r' | pensetup >screen.txt" || status=$?
  bytes=$(od -An -v -tx1 "$root/tmp/work/config.pen" 2>/dev/null | tr -d ' \n')
  if [ "$status" -ne 0 ] || [ "$bytes" != "03000c00$(printf '0%.0s' {1..56})" ]; then
    echo "FAIL: in $1 ($(cat "$root/etc/debian_version")): exit status $status, config.pen: ${bytes:-missing} (root left in $root)" >&2
    return 1
  fi
  echo "$1 ($(cat "$root/etc/debian_version")): $(chroot "$root" dpkg-query -W -f '${Package} ${Version}' pensetup) installs, with libc6 $(chroot "$root" dpkg-query -W -f '${Version}' libc6), and saves"
  rm -rf "$root"
}
in_root bullseye &
bullseye=$!
in_root bookworm &
bookworm=$!
status=0
wait "$bullseye" || status=1
wait "$bookworm" || status=1
exit "$status"
