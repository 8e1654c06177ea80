#!/bin/sh
# Runs the Windows test program of pens/ under wine, in a wine prefix of its
# own that this run starts and ends, from the folder that holds the prefix.
# Two spellings of the pen file's name, which no Windows file system holds
# side by side, are made here beforehand for it.
#   run_under_wine.sh pens_windows_test.exe PREFIX
set -eu
program=$1
prefix=$2
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all
cd "$(dirname "$prefix")"
rm -rf pens_windows_spellings
mkdir pens_windows_spellings
printf 'capitals' >pens_windows_spellings/CONFIG.PEN
printf 'mixed' >pens_windows_spellings/Config.Pen
status=0
wine "$program" pens_windows_spellings || status=$?
rm -rf pens_windows_spellings
wineserver -k 2>/dev/null || true
exit "$status"
