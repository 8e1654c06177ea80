#!/bin/bash
# Runs each case of the console driver (windows_e2e.exe --list) against
# pensetup.exe under wine, each in a new empty directory under WORK.
# save_refused gets a read-only tmpfs as its directory: under wine, root may
# write in any directory whatever its mode, but not on a read-only mount.
# A case whose output went to a pipe leaves WORK/CASE.piped (its keys, the
# pen file at start, the output, the status); the Linux program given those
# keys on a pipe must give the same output, pen file and status.
#   wine_console_cases.sh DRIVER PROGRAM WORK LINUX_PROGRAM
set -u
driver=$1 program=$2 work=$3 linux=$4
if [ ! -f "$driver" ]; then
  echo "no $driver: build it with the Windows program (cmake --build <its build folder> --target windows_e2e)" >&2
  exit 1
fi
# wineserver lets go of a case's directory a moment after the case's
# programs end, so the mount may be busy for that moment; one still busy is
# detached, so that no mount outlives the run.
unmount() {
  local tries=0
  until umount "$1" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      echo "$1 still busy after 10 s: detached" >&2
      umount -l "$1"
      return
    fi
    sleep 0.1
  done
}
# A run cut short may have left its mount behind.
! mountpoint -q "$work/save_refused" 2>/dev/null || umount -l "$work/save_refused"
rm -rf "$work"
mkdir -p "$work"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The Linux program in a directory of its own with the keys on a pipe.
same_on_linux() {
  local name=$1 piped=$work/$1.piped dir=$work/$1.linux status
  mkdir "$dir"
  [ ! -f "$piped/start" ] || cp "$piped/start" "$dir/config.pen"
  (cd "$dir" && "$linux" <"$piped/keys" >out 2>&1)
  status=$?
  if [ "$status" != "$(cat "$piped/status")" ]; then
    echo "FAIL $name: the Linux program's exit status is $status, under wine $(cat "$piped/status")"
    return 1
  fi
  if ! cmp -s "$dir/out" "$piped/out" || ! cmp -s "$dir/config.pen" "$work/$name/config.pen"; then
    echo "FAIL $name: the output or config.pen differs from the Linux program's (in $dir and $work/$name):"
    diff "$dir/out" "$piped/out" | head -20
    return 1
  fi
  echo "PASS $name, as on Linux"
}

passed=0 failed=0 skipped=0
while read -r name; do
  name=${name%$'\r'}
  dir=$work/$name
  mkdir "$dir"
  mounted=
  if [ "$name" = save_refused ]; then
    if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o ro,size=64k pensetup-ro "$dir" 2>/dev/null; then
      echo "SKIPPED $name: needs root to mount a read-only tmpfs"
      skipped=$((skipped + 1))
      continue
    fi
    mounted=1
  fi
  if (cd "$dir" && "$WINE" "$driver" "$name" "$(windows_path "$program")") &&
    { [ ! -d "$work/$name.piped" ] || same_on_linux "$name"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
  [ -z "$mounted" ] || unmount "$dir"
done < <("$WINE" "$driver" --list)

echo "console cases: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
