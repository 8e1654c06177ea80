#!/bin/bash
# The scripted save, by the Linux program and by pensetup.exe under wine:
# printf '0312\r' | PROGRAM > out must give the same out, the same
# config.pen and the same exit status.
set -u
linux=$1 program=$2 work=$3
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
(cd "$work/linux" && printf '0312\r' | "$linux" >out)
linux_status=$?
(cd "$work/windows" && printf '0312\r' | "$WINE" "$program" >out)
windows_status=$?
status=0
if [ "$linux_status" -ne 0 ] || [ "$windows_status" -ne "$linux_status" ]; then
  echo "exit status: $linux_status on Linux, $windows_status under wine" >&2
  status=1
fi
for file in out config.pen; do
  if ! cmp "$work/linux/$file" "$work/windows/$file"; then
    echo "$file differs (in $work):" >&2
    diff <(od -An -c "$work/linux/$file") <(od -An -c "$work/windows/$file") | head -20 >&2
    status=1
  fi
done
expected="03000c00$(printf '0%.0s' {1..56})"
if [ "$(od -An -v -tx1 "$work/windows/config.pen" 2>/dev/null | tr -d ' \n')" != "$expected" ]; then
  echo "config.pen does not hold pens 3 and 12" >&2
  status=1
fi
exit "$status"
