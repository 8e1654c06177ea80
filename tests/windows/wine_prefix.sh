#!/bin/sh
# start: makes the wine prefix named by WINEPREFIX when it is missing and
# starts its server and services for the run; stop: ends them.
# Every wine process's output goes to /dev/null here: the services started
# now inherit it and outlive the test, and a test whose output pipe stays
# open never ends.
set -eu
case ${1:-} in
start)
  # The server starts in the prefix, which must be there for it.
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p >/dev/null 2>&1
  "$WINE" wineboot -i >/dev/null 2>&1
  # The services up before the first test, which would otherwise start them.
  "$WINE" cmd /c exit >/dev/null 2>&1
  ;;
stop)
  "$WINESERVER" -k >/dev/null 2>&1 || true
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
