#!/bin/bash
# pensetup.exe --set started several at a time under wine, each with a colour
# of its own, for a few rounds: every change is in config.pen at the end, and
# every run exits 0 (or 1, saying it gave up, with its change absent).
#   wine_set_at_once.sh PENSETUP.EXE WORK
set -u
program=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
runs=6
status=0
for round in 1 2 3; do
  pids=()
  for ((colour = 0; colour < runs; colour++)); do
    "$WINE" "$program" --set "$colour=$((round * 10 + colour))" 2>"err.$colour" &
    pids+=($!)
  done
  codes=()
  for ((colour = 0; colour < runs; colour++)); do
    wait "${pids[$colour]}"
    codes+=($?)
  done
  # Read once every run of the round has ended: under wine, ReplaceFileW
  # leaves a moment without config.pen, which a read beside a save may meet.
  for ((colour = 0; colour < runs; colour++)); do
    code=${codes[$colour]}
    value=$(od -An -v -td2 -j $((2 * colour)) -N2 config.pen 2>/dev/null | tr -d ' ')
    want=$((round * 10 + colour))
    if [ "$code" -eq 0 ] && [ "$value" != "$want" ]; then
      echo "round $round: colour $colour's change was lost (pen ${value:-none}, not $want)" >&2
      status=1
    elif [ "$code" -ne 0 ] && ! grep -qx 'pensetup: Cannot write file CONFIG.PEN: Locked by another program for 5 seconds' "err.$colour"; then
      echo "round $round: colour $colour's run ended with $code:" >&2
      cat "err.$colour" >&2
      status=1
    fi
  done
done
# Beside the pen file, only the lock file, which a save leaves.
if [ "$(ls -A | grep -v '^err\.' | sort | tr '\n' ' ')" != ".config.pen.lock config.pen " ]; then
  echo "the directory holds: $(ls -A | tr '\n' ' ')" >&2
  status=1
fi
exit "$status"
