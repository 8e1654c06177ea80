#!/usr/bin/env bash
# Builds the downloads twice with ./release, in two folders, with
# a different umask, time zone and locale, and compares them byte for byte;
# where a file differs it shows how (diffoscope when installed, else cmp and
# the archive's listing). The first build is every download, which
# tests/dist_test.sh then checks; the second only the .deb and .rpm for amd64
# and the two static programs (and the x86_64 Windows one, whose linker
# writes the time, once it is built), to keep the time down. zig's cache is shared,
# so its libraries are built once.
# Usage: tests/reproducible_test.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
base=$1
rm -rf "$base"
mkdir -p "$base"
base=$(cd "$base" && pwd -P)

(umask 022 && TZ=UTC LC_ALL=C ./release --work-tree --build "$base/one/build" --out "$base/one/dist") \
  >"$base/one.log" 2>&1 || { tail -n 40 "$base/one.log" >&2; echo "FAIL: the first ./release" >&2; exit 1; }
parts=native,x86_64-linux-musl,aarch64-linux-musl
[ ! -f cmake/toolchains/x86_64-windows-gnu.cmake ] || parts+=,x86_64-windows-gnu
# The second builds the commit the first made of the work tree, which may
# have changed since.
commit=$(sed -n 's/^== pensetup .*, commit \([0-9a-f]*\), time .*/\1/p' "$base/one.log")
[ -n "$commit" ] || { echo "FAIL: the first ./release named no commit" >&2; exit 1; }
(umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 ./release --commit "$commit" \
  --only "$parts" --build "$base/two/build" --out "$base/two/dist") \
  >"$base/two.log" 2>&1 || { tail -n 40 "$base/two.log" >&2; echo "FAIL: the second ./release" >&2; exit 1; }

listing() {
  case $1 in
    *.deb) dpkg-deb -c "$1" ;;
    *.rpm) rpm -qplv "$1" ;;
    *.tar.gz) tar -tvzf "$1" ;;
    *.zip) unzip -Zl "$1" | tail -n +2 ;;
  esac
}
unpack() { # ARCHIVE FOLDER
  mkdir -p "$2"
  case $1 in
    *.deb) dpkg-deb -x "$1" "$2" && dpkg-deb -e "$1" "$2/DEBIAN" ;;
    *.rpm) (cd "$2" && rpm2cpio "$1" | cpio -idm --quiet) ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
    *.zip) (cd "$2" && unzip -q "$1") ;;
  esac
}

status=0
compared=0
for two in "$base"/two/dist/pensetup*; do
  name=${two##*/}
  one=$base/one/dist/$name
  [ -f "$one" ] || { echo "FAIL: $name made by the second build only" >&2; status=1; continue; }
  compared=$((compared + 1))
  cmp -s "$one" "$two" && continue
  status=1
  echo "FAIL: $name differs between $base/one and $base/two:" >&2
  if command -v diffoscope >/dev/null; then
    diffoscope "$one" "$two" >&2 || true
  else
    cmp "$one" "$two" >&2 || true
    diff <(listing "$one") <(listing "$two") >&2 || true
    # Which file inside differs.
    unpack "$one" "$base/unpacked/one/$name" && unpack "$two" "$base/unpacked/two/$name" &&
      diff -r "$base/unpacked/one/$name" "$base/unpacked/two/$name" >&2 || true
  fi
done
version=$(sed -n 's/^project(pensetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for name in "pensetup_${version}_amd64.deb" "pensetup_${version}_arm64.deb" "pensetup-$version-1.x86_64.rpm" \
  "pensetup-$version-x86_64-linux-musl.tar.gz" "pensetup-$version-aarch64-linux-musl.tar.gz"; do
  [ -f "$base/two/dist/$name" ] || { echo "FAIL: the second build made no $name" >&2; status=1; }
done
[ "$status" -eq 0 ] && echo "$compared files built twice, the same bytes"
exit "$status"
