#!/usr/bin/env bash
# Checks the downloads ./release wrote: SHA256SUMS, lintian --pedantic on both
# .debs, rpmlint on the .rpm, each package unpacked into a scratch root
# (dpkg -x, rpm2cpio | cpio) and each archive listed, with the program, the
# manual and the documents where that system expects them, and no program
# holding the path it was built in. The glibc program of the amd64 .deb and
# the .rpm needs no symbol newer than glibc 2.28 and keeps the hardening; the
# .rpm holds exactly its own files, in Fedora's folders; the macOS programs
# carry no symbol table and a signature that matches their bytes. The static
# x86_64 program is run, and the aarch64 one under qemu-aarch64 when it is
# there. The source tarball has no file others may write, and names its
# commit; the build information names each tool.
# Usage: tests/dist_test.sh DIST [HARDENING_CHECK_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
dist=$(cd "$1" && pwd -P)
shift
here=$(pwd -P)
version=$(sed -n 's/^project(pensetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=("pensetup_${version}_amd64.deb" "pensetup_${version}_arm64.deb" "pensetup-$version-1.x86_64.rpm"
  "pensetup-$version.buildinfo")
# An unpacked source tarball makes no source tarball again.
[ ! -d .git ] || expected+=("pensetup-$version.tar.gz")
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
# PROGRAM: the newest glibc symbol version it needs is 2.28 at most (Debian
# 10, RHEL 8), and it is hardened as the system build is.
old_glibc_hardened() {
  local newest
  newest=$(objdump -T "$1" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
  [ -n "$newest" ] || fail "${1#"$scratch"/} needs no glibc symbol at all"
  [ "$(printf '%s\n' "$newest" 2.28 | sort -V | tail -n 1)" = 2.28 ] ||
    fail "${1#"$scratch"/} needs glibc $newest: $(objdump -T "$1" | grep -F "GLIBC_$newest" | awk '{ print $NF }' | tr '\n' ' ')"
  hardening-check "$@" "$1" >"$scratch/hardening.txt" || { cat "$scratch/hardening.txt" >&2; fail "hardening-check ${1#"$scratch"/}"; }
}
program_is "$scratch/amd64/usr/bin/pensetup" "x86-64, .*dynamically linked"
old_glibc_hardened "$scratch/amd64/usr/bin/pensetup" "$@"
[[ "$(dpkg-deb -f "$dist/pensetup_${version}_amd64.deb" Depends)" == libc6\ \(\>=\ 2.* ]] ||
  fail "the amd64 .deb depends on '$(dpkg-deb -f "$dist/pensetup_${version}_amd64.deb" Depends)', not libc6 (>= 2.x)"
program_is "$scratch/arm64/usr/bin/pensetup" "ARM aarch64, .*statically linked"
[ -z "$(dpkg-deb -f "$dist/pensetup_${version}_arm64.deb" Depends)" ] || fail "the arm64 .deb has dependencies"
has_files "$scratch/arm64" usr/share/lintian/overrides/pensetup

rpm=$dist/pensetup-$version-1.x86_64.rpm
if [ -f "$rpm" ]; then
  rpmlint -c packaging/rpmlint.toml "$rpm" || fail "rpmlint on ${rpm##*/}"
  mkdir "$scratch/rpm"
  (cd "$scratch/rpm" && rpm2cpio "$rpm" | cpio -idm --quiet) || fail "rpm2cpio | cpio"
  program_is "$scratch/rpm/usr/bin/pensetup" "x86-64, .*dynamically linked"
  old_glibc_hardened "$scratch/rpm/usr/bin/pensetup" "$@"
  # Its own files and folder only, the completions where Fedora's shells
  # read them; the shared folders are the file system's and the shells'.
  files=$(printf '%s\n' /usr/bin/pensetup /usr/share/bash-completion/completions/pensetup /usr/share/doc/pensetup \
    /usr/share/doc/pensetup/changelog.gz /usr/share/doc/pensetup/copyright \
    /usr/share/fish/vendor_completions.d/pensetup.fish /usr/share/man/man1/pensetup.1.gz \
    /usr/share/zsh/site-functions/_pensetup)
  [ "$(rpm -qpl "$rpm" | LC_ALL=C sort)" = "$files" ] ||
    fail "the .rpm holds: $(rpm -qpl "$rpm" | tr '\n' ' ')"
  folders=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | sed -n 's/^d[^ ]* //p')
  [ "$folders" = /usr/share/doc/pensetup ] || fail "the .rpm owns the folders: $(tr '\n' ' ' <<<"$folders")"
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
  case $target in
    *-macos)
      defined=$(llvm-nm --defined-only "$scratch/$name/pensetup" | awk '{ print $NF }' | tr '\n' ' ')
      [ "$defined" = "__mh_execute_header " ] || fail "$name/pensetup keeps the symbols $(cut -c 1-200 <<<"$defined")"
      ;;
  esac
  # An arm64 Mac runs no program without a signature of its bytes, the
  # linker's ad hoc one made again by the strip.
  if [ "$target" = aarch64-macos ]; then
    python3 tests/macho_signature.py "$scratch/$name/pensetup" || fail "$name/pensetup: no signature that matches it"
  fi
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
  writable=$(tar -tvzf "$source" | awk '$1 !~ /^l/ && $1 ~ /^.....w|^........w/ { print $1, $NF }')
  [ -z "$writable" ] || fail "the source tarball has files others may write: $(head -n 3 <<<"$writable" | tr '\n' ' ')"
  # What ./release and the tests take from git when there is none.
  tar -xzOf "$source" "pensetup-$version/packaging/source-commit" >"$scratch/source-commit"
  grep -qx 'commit [0-9a-f]\{40\}' "$scratch/source-commit" && grep -qx 'time [0-9]\{1,\}' "$scratch/source-commit" ||
    fail "the source tarball's packaging/source-commit holds: $(tr '\n' ' ' <<<"$(cat "$scratch/source-commit")")"
fi

buildinfo=$dist/pensetup-$version.buildinfo
for tool in commit time zig compiler "C++ library" "C libraries" cmake ninja gzip tar dpkg rpm file libc6 llvm-strip zip; do
  grep -q "^$tool [^ ]*[0-9]" "$buildinfo" || grep -q "^$tool: .*[0-9]" "$buildinfo" ||
    fail "pensetup-$version.buildinfo names no version of $tool"
done

[ "$failures" -eq 0 ] || exit 1
echo "the downloads in $dist hold what their systems expect"
