#!/usr/bin/env bash
# Checks the downloads ./release wrote: SHA256SUMS, lintian --pedantic on both
# .debs, rpmlint on the .rpm, each package unpacked into a scratch root
# (dpkg -x, rpm2cpio | cpio) and each archive listed, with the program, the
# manual and the documents where that system expects them, and no program
# holding the path it was built in. The static x86_64 program is run, and the
# aarch64 one under qemu-aarch64 when it is there.
# Usage: tests/dist_test.sh DIST
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(cd "$1" && pwd -P)
here=$(pwd -P)
version=$(sed -n 's/^project(pensetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=("pensetup-$version.tar.gz" "pensetup_${version}_amd64.deb" "pensetup_${version}_arm64.deb"
  "pensetup-$version-1.x86_64.rpm")
for target in x86_64-linux-musl aarch64-linux-musl x86_64-macos aarch64-macos; do
  expected+=("pensetup-$version-$target.tar.gz")
done
for target in x86_64-windows i686-windows aarch64-windows; do
  [ ! -f "cmake/toolchains/$target-gnu.cmake" ] || expected+=("pensetup-$version-$target.zip")
done
for name in "${expected[@]}"; do
  [ -f "$dist/$name" ] || fail "no $name"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort)
present=$(cd "$dist" && ls | grep -v '^SHA256SUMS$' | sort)
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed', the folder holds '$present'"

# PROGRAM DESCRIPTION: the file type `file` names, and no build folder in it.
program_is() {
  [ -f "$1" ] || { fail "no $1"; return; }
  file -b "$1" | grep -q "$2" || fail "${1#"$scratch"/} is $(file -b "$1"), not $2"
  if grep -qaF "$here" "$1"; then fail "${1#"$scratch"/} holds the path $here"; fi
}
has_files() { # ROOT FILE...
  local root=$1 file
  shift
  for file in "$@"; do
    [ -f "$root/$file" ] || fail "no $file in ${root#"$scratch"/}"
  done
}

for arch in amd64 arm64; do
  deb=$dist/pensetup_${version}_$arch.deb
  [ -f "$deb" ] || continue
  lintian --pedantic --display-info --fail-on error,warning --color never "$deb" ||
    fail "lintian on ${deb##*/}: warnings or errors above"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "${deb##*/} is for $(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -x "$deb" "$scratch/$arch"
  has_files "$scratch/$arch" usr/share/man/man1/pensetup.1.gz usr/share/doc/pensetup/copyright \
    usr/share/doc/pensetup/changelog.gz
done
program_is "$scratch/amd64/usr/bin/pensetup" "x86-64, .*dynamically linked"
program_is "$scratch/arm64/usr/bin/pensetup" "ARM aarch64, .*statically linked"
[ -z "$(dpkg-deb -f "$dist/pensetup_${version}_arm64.deb" Depends)" ] || fail "the arm64 .deb has dependencies"
has_files "$scratch/arm64" usr/share/lintian/overrides/pensetup

rpm=$dist/pensetup-$version-1.x86_64.rpm
if [ -f "$rpm" ]; then
  rpmlint -c packaging/rpmlint.toml "$rpm" || fail "rpmlint on ${rpm##*/}"
  mkdir "$scratch/rpm"
  (cd "$scratch/rpm" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio"
  program_is "$scratch/rpm/usr/bin/pensetup" "x86-64, .*dynamically linked"
  has_files "$scratch/rpm" usr/share/man/man1/pensetup.1.gz usr/share/doc/pensetup/changelog.gz
  [ "$(rpm -qp --qf '%{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}' "$rpm")" = "$version-1 x86_64 MIT" ] ||
    fail "the .rpm is $(rpm -qp --qf '%{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}' "$rpm")"
  # What rpm --excludedocs leaves out; the licence among them, marked.
  docs="/usr/share/doc/pensetup/changelog.gz /usr/share/doc/pensetup/copyright /usr/share/man/man1/pensetup.1.gz "
  [ "$(rpm -qpd "$rpm" | sort | tr '\n' ' ')" = "$docs" ] ||
    fail "the .rpm's documents are: $(rpm -qpd "$rpm" | tr '\n' ' ')"
  [ "$(rpm -qpL "$rpm")" = /usr/share/doc/pensetup/copyright ] || fail "the .rpm's licence is: $(rpm -qpL "$rpm")"
  rpm -qp --changelog "$rpm" | grep -q "^\* .* - $version-1\$" || fail "the .rpm's changelog has no entry for $version-1"
fi

archive_holds() { # ARCHIVE FOLDER PROGRAM TYPE
  local listing
  case $1 in
    *.zip) (cd "$scratch" && unzip -q "$1") ;;
    *) tar -xzf "$1" -C "$scratch" ;;
  esac
  has_files "$scratch/$2" "$3" pensetup.1 README.md LICENSE changelog
  program_is "$scratch/$2/$3" "$4"
  [ "$(ls "$scratch/$2" | wc -l)" -eq 5 ] || fail "$2 holds: $(ls "$scratch/$2" | tr '\n' ' ')"
  listing=$(case $1 in *.zip) unzip -Z1 "$1" ;; *) tar -tzf "$1" ;; esac)
  [ "$(LC_ALL=C sort <<<"$listing")" = "$listing" ] || fail "${1##*/}: the entries are not sorted"
}
for target in x86_64-linux-musl aarch64-linux-musl x86_64-macos aarch64-macos; do
  name=pensetup-$version-$target
  [ -f "$dist/$name.tar.gz" ] || continue
  case $target in
    x86_64-linux-musl) type="x86-64, .*statically linked, stripped" ;;
    aarch64-linux-musl) type="ARM aarch64, .*statically linked, stripped" ;;
    x86_64-macos) type="Mach-O 64-bit x86_64 executable" ;;
    aarch64-macos) type="Mach-O 64-bit arm64 executable" ;;
  esac
  archive_holds "$dist/$name.tar.gz" "$name" pensetup "$type"
  owners=$(tar --numeric-owner -tvzf "$dist/$name.tar.gz" | awk '{ print $2 }' | sort -u)
  [ "$owners" = 0/0 ] || fail "$name.tar.gz has owners $owners"
done
for target in x86_64-windows i686-windows aarch64-windows; do
  name=pensetup-$version-$target
  [ -f "$dist/$name.zip" ] || continue
  case $target in
    x86_64-windows) type="PE32+ executable (console) x86-64" ;;
    i686-windows) type="PE32 executable (console) Intel 80386" ;;
    aarch64-windows) type="PE32+ executable (console) Aarch64" ;;
  esac
  archive_holds "$dist/$name.zip" "$name" pensetup.exe "$type"
done

static=$scratch/pensetup-$version-x86_64-linux-musl/pensetup
if [ -x "$static" ]; then
  [ "$("$static" --version | head -n 1)" = "pensetup $version" ] || fail "the static x86_64 program says '$("$static" --version | head -n 1)'"
fi
static=$scratch/pensetup-$version-aarch64-linux-musl/pensetup
if [ -x "$static" ] && command -v qemu-aarch64 >/dev/null; then
  [ "$(qemu-aarch64 "$static" --version | head -n 1)" = "pensetup $version" ] || fail "the static aarch64 program says '$(qemu-aarch64 "$static" --version | head -n 1)'"
fi

source=$dist/pensetup-$version.tar.gz
if [ -f "$source" ]; then
  files=$(tar -tzf "$source")
  grep -qx "pensetup-$version/CMakeLists.txt" <<<"$files" || fail "the source tarball has no pensetup-$version/CMakeLists.txt"
  [ "$(tar --numeric-owner -tvzf "$source" | awk '{ print $2 }' | sort -u)" = 0/0 ] || fail "the source tarball has other owners than 0/0"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the downloads in $dist hold what their systems expect"
