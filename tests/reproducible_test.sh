#!/usr/bin/env bash
# Rebuilds the downloads that ./release wrote to ONE/dist from the source
# tarball among them, unpacked into TWO (not a git checkout), with another
# umask, time zone and locale, and compares them byte for byte; where a file
# differs it shows how (diffoscope when installed, else cmp and the
# archive's listing). zig and its cache of compiled libraries are shared, so
# those are built once. Run in an unpacked source tarball, which makes no
# source tarball, the second build is of this tree, in TWO.
# Usage: tests/reproducible_test.sh ONE TWO
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
one=$(cd "$1" && pwd -P)
rm -rf "$2"
mkdir -p "$2"
two=$(cd "$2" && pwd -P)
version=$(sed -n 's/^project(pensetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

source=$one/dist/pensetup-$version.tar.gz
if [ -f "$source" ]; then
  mkdir "$two/src"
  (umask 077 && tar -xzf "$source" -C "$two/src")
  tree=$two/src/pensetup-$version
  [ ! -e "$tree/.git" ] || { echo "FAIL: the source tarball holds .git" >&2; exit 1; }
  mkdir "$tree/build-cross"
  ln -s "$root/build-cross/zig" "$tree/build-cross/zig"
  ln -s "$root/build-cross/zig-cache" "$tree/build-cross/zig-cache"
else
  tree=$root
fi
(cd "$tree" && umask 077 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 ./release --build "$two/build" --out "$two/dist") \
  >"$two.log" 2>&1 || { tail -n 40 "$two.log" >&2; echo "FAIL: ./release in $tree (log: $two.log)" >&2; exit 1; }

listing() {
  case $1 in
    *.deb) dpkg-deb -c "$1" ;;
    *.rpm) rpm -qplv "$1" ;;
    *.tar.gz) tar -tvzf "$1" ;;
    *.zip) unzip -Zl "$1" | tail -n +2 ;;
    *) cat "$1" ;;
  esac
}
unpack() { # ARCHIVE FOLDER
  mkdir -p "$2"
  case $1 in
    *.deb) dpkg-deb -x "$1" "$2" && dpkg-deb -e "$1" "$2/DEBIAN" ;;
    *.rpm) (cd "$2" && rpm2cpio "$1" | cpio -idm --quiet) ;;
    *.tar.gz) tar -xzf "$1" -C "$2" ;;
    *.zip) (cd "$2" && unzip -q "$1") ;;
    *) cp "$1" "$2/" ;;
  esac
}

# Every binary download and the build information, in both or neither.
made() { (cd "$1" && ls pensetup* | grep -vx "pensetup-$version.tar.gz" | LC_ALL=C sort); }
status=0
if [ "$(made "$one/dist")" != "$(made "$two/dist")" ]; then
  echo "FAIL: the first build made $(made "$one/dist" | tr '\n' ' '), the second $(made "$two/dist" | tr '\n' ' ')" >&2
  status=1
fi
compared=0
for name in $(made "$two/dist"); do
  [ -f "$one/dist/$name" ] || continue
  compared=$((compared + 1))
  cmp -s "$one/dist/$name" "$two/dist/$name" && continue
  status=1
  echo "FAIL: $name differs between $one/dist and $two/dist:" >&2
  if command -v diffoscope >/dev/null; then
    diffoscope "$one/dist/$name" "$two/dist/$name" >&2 || true
  else
    cmp "$one/dist/$name" "$two/dist/$name" >&2 || true
    diff <(listing "$one/dist/$name") <(listing "$two/dist/$name") >&2 || true
    # Which file inside differs.
    unpack "$one/dist/$name" "$two/unpacked/one/$name" && unpack "$two/dist/$name" "$two/unpacked/two/$name" &&
      diff -r "$two/unpacked/one/$name" "$two/unpacked/two/$name" >&2 || true
  fi
done
[ "$status" -eq 0 ] && echo "$compared files built again from $(if [ "$tree" = "$root" ]; then echo this tree; else echo the source tarball; fi), the same bytes"
exit "$status"
