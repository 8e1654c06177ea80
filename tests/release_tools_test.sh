#!/usr/bin/env bash
# ./release with dpkg-shlibdeps hidden must stop before it builds anything,
# naming the tool and its package, rather than make a .deb that names no
# dependencies. In a mount namespace of its own, the folder that holds the
# tool is replaced by one with all its other files.
# Usage: tests/release_tools_test.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(command -v dpkg-shlibdeps) || { echo "FAIL: no dpkg-shlibdeps to hide" >&2; exit 1; }
tool=$(readlink -f "$tool")
rm -rf "$1"
mkdir -p "$1/bin"
base=$(cd "$1" && pwd -P)
namespace=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount --propagation private)
"${namespace[@]}" true 2>/dev/null || { echo "SKIPPED: no mount namespace can be made here (${namespace[*]})"; exit 77; }
status=0
# shellcheck disable=SC2016
"${namespace[@]}" sh -c '
  folder=${1%/*} hidden=$1 keep=$2
  shift 2
  mount --bind "$folder" "$keep" && mount -t tmpfs tmpfs "$folder" || exit 3
  for file in "$keep"/* "$keep"/.[!.]*; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    [ "${file##*/}" != "${hidden##*/}" ] || continue
    # A link as it is (most point beside it, or relatively), a file by a link.
    if [ -L "$file" ]; then "$keep/cp" -P "$file" "$folder/"; else "$keep/ln" -s "$file" "$folder/"; fi
  done
  exec "$@"' sh "$tool" "$base/bin" \
  ./release --work-tree --only native --build "$base/build" --out "$base/dist" >"$base/out.txt" 2>"$base/err.txt" || status=$?
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
[ "$status" -eq 1 ] || fail "./release exited with $status, not 1"
# That tool alone: the others are where they were.
[ "$(sed -n 2p "$base/err.txt")" = "  dpkg-shlibdeps (from dpkg-dev)" ] || fail "./release did not name dpkg-shlibdeps and dpkg-dev alone"
grep -q 'apt-get install dpkg-dev' "$base/err.txt" || fail "./release did not say how to install it"
[ ! -s "$base/out.txt" ] || fail "./release went on: $(head -n 3 "$base/out.txt")"
[ -z "$(ls -A "$base/dist" 2>/dev/null)" ] || fail "./release wrote: $(ls "$base/dist")"
if [ "$failures" -ne 0 ]; then
  cat "$base/err.txt" >&2
  exit 1
fi
echo "./release without dpkg-shlibdeps stops at once:$(sed -n 2p "$base/err.txt")"
