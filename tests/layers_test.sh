#!/usr/bin/env bash
# The tree's rule, checked on the sources and on the built objects: the
# layers run one way (app -> form -> pens -> console, pens and console apart),
# a system's calls and headers stay in its posix/ or windows/ folder, and no
# two files, nor two object files, need each other.
# Usage: layers_test.sh SOURCE_DIR OBJECT...
set -u
source_dir=$1
shift
cd "$source_dir" || exit 1
failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# What each layer may include or call, itself included.
allowed() {
  case $1 in
    app) echo "app form pens console" ;;
    form) echo "form pens console" ;;
    pens) echo "pens" ;;
    console) echo "console" ;;
  esac
}
system_of() {
  case $1 in
    */posix/*) echo posix ;;
    */windows/*) echo windows ;;
    *) echo shared ;;
  esac
}

includes=$(mktemp)
objects_edges=$(mktemp)
trap 'rm -f "$includes" "$objects_edges"' EXIT

for file in $(find app form pens console \( -name '*.cpp' -o -name '*.hpp' \) | sort); do
  layer=${file%%/*}
  system=$(system_of "$file")
  while IFS= read -r included; do
    [ "$included" = "$file" ] && continue
    echo "$file $included" >>"$includes"
    to=${included%%/*}
    case " $(allowed "$layer") " in
      *" $to "*) ;;
      *) fail "$file includes $included: $layer may not use $to" ;;
    esac
    to_system=$(system_of "$included")
    if [ "$to_system" != shared ] && [ "$to_system" != "$system" ]; then
      fail "$file includes $included: only the $to_system files may"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  if [ "$system" = shared ]; then
    grep -HnE '#[[:space:]]*include[[:space:]]*<((windows|winbase|ntsecapi|unistd|termios|fcntl|poll|signal|dirent|langinfo|io|conio)\.h|sys/)' \
      "$file" >&2 && fail "$file: a system header outside posix/ and windows/"
  fi
done
if ! tsort "$includes" >/dev/null 2>"$includes.loop"; then
  fail "files that include each other: $(sed -n '/input contains a loop/d; s/^tsort: //p' "$includes.loop" | tr '\n' ' ')"
fi
rm -f "$includes.loop"

# Each object's layer is the library it was built into.
layer_of_object() {
  case $1 in
    */console.dir/*) echo console ;;
    */pens.dir/*) echo pens ;;
    */form.dir/*) echo form ;;
    */pen_setup.dir/* | */pensetup.dir/*) echo app ;;
  esac
}
declare -A defined_by
for object in "$@"; do
  while read -r symbol; do
    defined_by[$symbol]=$object
  done < <(nm -g --defined-only --format=posix "$object" | awk '$2 ~ /^[TDBR]$/ { print $1 }')
done
for object in "$@"; do
  from=$(layer_of_object "$object")
  while read -r symbol; do
    target=${defined_by[$symbol]:-}
    [ -n "$target" ] && [ "$target" != "$object" ] || continue
    echo "$object $target" >>"$objects_edges"
    to=$(layer_of_object "$target")
    case " $(allowed "$from") " in
      *" $to "*) ;;
      *) fail "${object##*.dir/} calls $symbol of ${target##*.dir/}: $from may not use $to" ;;
    esac
  done < <(nm -g --undefined-only --format=posix "$object" | awk '{ print $1 }')
done
sort -u -o "$objects_edges" "$objects_edges"
if ! tsort "$objects_edges" >/dev/null 2>"$objects_edges.loop"; then
  fail "object files that call each other: $(sed -n '/input contains a loop/d; s/^tsort: .*\.dir\///p' "$objects_edges.loop" | tr '\n' ' ')"
fi
rm -f "$objects_edges.loop"
[ "$#" -gt 0 ] || fail "no object files given"
echo "$(wc -l <"$includes") includes and $(wc -l <"$objects_edges") calls between $# objects checked"
exit "$failed"
