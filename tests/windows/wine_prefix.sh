#!/bin/sh
# start PROGRAM...: makes the wine prefix named by WINEPREFIX when it is
# missing, or again when one of the programs no longer starts in it (a
# prefix made before wine32 was installed cannot load a 32-bit program's
# kernel32.dll), and starts its server and services for the run;
# stop: ends them.
# Every wine process's output goes to /dev/null here: the services started
# now inherit it and outlive the test, and a test whose output pipe stays
# open never ends.
set -eu
# Whether it worked is for the programs to tell: in a prefix that does not
# start, wineboot fails too.
start() {
  # The server starts in the prefix, which must be there for it.
  mkdir -p "$WINEPREFIX"
  # One left running by a run cut short serves as well.
  "$WINESERVER" -p >/dev/null 2>&1 || true
  "$WINE" wineboot -i >/dev/null 2>&1 || true
  # The services up before the first test, which would otherwise start them.
  "$WINE" cmd /c exit >/dev/null 2>&1 || true
}
starts() {
  for program in "$@"; do
    "$WINE" "$program" --version >/dev/null 2>&1 || return 1
  done
}
case ${1:-} in
start)
  shift
  start
  if ! starts "$@"; then
    echo "the wine prefix $WINEPREFIX does not start every program: made again"
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    start
    starts "$@"
  fi
  ;;
stop)
  "$WINESERVER" -k >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: $0 start PROGRAM... | stop" >&2
  exit 2
  ;;
esac
