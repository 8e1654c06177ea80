#!/usr/bin/env bash
# Builds the Debian package from the build tree, holds it to Debian's rules
# (lintian, hardening-check), unpacks it into a scratch root and runs the
# unpacked binary the way a script would, and its shell completions in each
# shell.
# Usage: package_test.sh BUILD_DIR VERSION LINTIAN HARDENING_CHECK BASH_COMPLETION ZSH FISH
#                        [HARDENING_CHECK_OPTION...]
# LINTIAN "-": the tool is missing; HARDENING_CHECK "-": the tool is missing or
# the build has no hardening. Either is then left out, saying so; the last
# three as completion_test.sh takes them.
set -euo pipefail
build_dir=$1
version=$2
lintian=$3
hardening_check=$4
completion_shells=("$5" "$6" "$7")
shift 7

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pensetup ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Every tag is shown; a warning or an error fails.
if [ "$lintian" != - ]; then
  "$lintian" --pedantic --display-info --fail-on error,warning --color never "$deb" ||
    fail "lintian: warnings or errors above, or lintian itself failed"
else
  echo "lintian not run: not installed"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/pensetup
[ -x "$binary" ] || fail "no usr/bin/pensetup"
if [ "$hardening_check" != - ]; then
  "$hardening_check" "$@" "$binary" || fail "hardening-check"
else
  echo "hardening-check not run: not installed, or a build without hardening"
fi
# lintian only mentions it at the info level.
readelf -S --wide "$binary" >"$scratch/sections.txt"
if grep -q ' \.comment ' "$scratch/sections.txt"; then fail "the binary keeps its .comment section"; fi

th=$(zcat "$root/usr/share/man/man1/pensetup.1.gz" | grep '^\.TH ') || fail "no compressed manual page"
[[ "$th" == *"pensetup $version"* ]] || fail "manual page header '$th' does not name version $version"
newest=$(zcat "$root/usr/share/doc/pensetup/changelog.gz" | sed -n 1p)
[[ "$newest" == "pensetup ($version) "* ]] || fail "changelog starts with '$newest', not version $version"

"$(dirname "$0")/completion_test.sh" "$root/usr" "${completion_shells[@]}" || fail "the completions as packaged"

mkdir "$scratch/work"
cd "$scratch/work"
status=0
printf '0312\r' | "$root/usr/bin/pensetup" >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || { cat err.txt >&2; fail "exit status $status after Enter"; }
grep -q 'selections\.' out.txt || fail "the final screen is not on standard output"
if grep -q $'\x1b' out.txt; then fail "control sequences on a standard output that is no terminal"; fi
expected=$(printf '03000c00%056d' 0)
actual=$(od -An -tx1 -v config.pen | tr -d ' \n')
[ "$actual" = "$expected" ] || fail "config.pen is $actual, expected $expected"

status=0
printf '45' | "$root/usr/bin/pensetup" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status when the input ends before Enter"
actual=$(od -An -tx1 -v config.pen | tr -d ' \n')
[ "$actual" = "$expected" ] || fail "config.pen changed to $actual without Enter"

# One pen by name, the others as the file has them.
status=0
"$root/usr/bin/pensetup" --set light-red=2 </dev/null >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || { cat err.txt >&2; fail "exit status $status from --set"; }
[ ! -s out.txt ] && [ ! -s err.txt ] || fail "--set printed something"
expected=$(printf '03000c00%040d0200%012d' 0 0)
actual=$(od -An -tx1 -v config.pen | tr -d ' \n')
[ "$actual" = "$expected" ] || fail "config.pen is $actual after --set, expected $expected"

echo "package $(basename "$deb") installs, saves in scripted use and with --set"
