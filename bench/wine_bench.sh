#!/bin/bash
# The Windows twin of the bench, under wine, in a wine prefix of its own in
# the Windows build folder (made on the first run):
#   the time from start until the form is drawn against a program that only
#   prints one word (windows_bench), and the console writes of the first draw
#   and of each kind of key, counted from wine's console trace: the calls to
#   WriteConsoleOutputW the program makes, and the cells the console host
#   is given by them. Exits with status 1 when a figure misses its target.
#   bench/wine_bench.sh [WINDOWS_BUILD] [RUNS]   (build-cross/x86_64-windows-gnu, 31)
set -euo pipefail
build=$(cd "${1:-build-cross/x86_64-windows-gnu}" && pwd)
runs=${2:-31}
for program in app/pensetup.exe bench/windows_bench.exe bench/one_word.exe; do
  [ -f "$build/$program" ] || {
    echo "$0: no $build/$program (cmake --build $build --target pensetup windows_bench one_word)" >&2
    exit 2
  }
done
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY
mkdir -p "$WINEPREFIX"
# Output to /dev/null: the server and the services it starts outlive this
# script's pipes.
wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine wineboot -i >/dev/null 2>&1
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
work=$(mktemp -d "$build/wine-bench.XXXXXX")
cd "$work"

status=0
wine "$build/bench/windows_bench.exe" --runs "$runs" "$(windows_path "$build/app/pensetup.exe")" \
  "$(windows_path "$build/bench/one_word.exe")" || status=1

WINEDEBUG=+console,+debugstr wine "$build/bench/windows_bench.exe" --keys \
  "$(windows_path "$build/app/pensetup.exe")" >keys.txt 2>console.log || status=1
# The driver's own console calls go through other threads and never write
# cells; each step is announced before its key is sent.
awk '
  /OutputDebugStringA "pensetup_bench: / {
    sub(/.*pensetup_bench: /, ""); sub(/"$/, "")
    step = $0; if (!(step in calls)) { order[++n] = step; calls[step] = 0; cells[step] = 0 }
    next
  }
  /trace:console:WriteConsoleOutputW / && step != "" { calls[step]++ }
  /trace:console:write_output / && step != "" { cells[step] += $NF }
  END {
    bad = 0
    printf "%-32s %6s %6s   target\n", "console writes of", "calls", "cells"
    for (i = 1; i <= n; i++) {
      s = order[i]
      if (s == "end") continue
      if (s == "first draw" || s == "Enter") target = "one call"
      else if (s ~ /digit|Backspace/) target = "one call, one cell"
      else target = "none"
      ok = (target == "none" && calls[s] == 0) || (target == "one call" && calls[s] == 1) ||
           (target == "one call, one cell" && calls[s] == 1 && cells[s] == 1) || s == "Enter"
      if (s == "Enter") target = "(the end)"
      if (!ok) bad = 1
      printf "%-32s %6d %6d   %s%s\n", s, calls[s], cells[s], target, ok ? "" : "  MISSED"
    }
    exit bad
  }' console.log || status=1
echo "time from each key to its cell on the screen:"
sed 's/^/  /' keys.txt
cd - >/dev/null
rm -rf "$work"
exit "$status"
