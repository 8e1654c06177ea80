#!/usr/bin/env bash
# Lints the manual page as built: both formatters must accept it without a
# word, style remarks included.
# Usage: manual_lint.sh PAGE MANDOC GROFF
set -uo pipefail
page=$1
mandoc=$2
groff=$3

failed=0
check() {
  local name=$1 out status
  shift
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL: $name (status $status):" >&2
    printf '%s\n' "$out" >&2
    failed=1
  fi
}
check "mandoc -Tlint" "$mandoc" -Tlint "$page"
check "groff -man -ww -z" "$groff" -man -ww -z "$page"
[ "$failed" -eq 0 ] || exit 1
echo "manual page lints clean"
