#!/usr/bin/env bash
# Checks the shell completions as installed under PREFIX (beside
# PREFIX/bin/pensetup): each file parses, and one table of typed lines, each
# with what it should offer or complete to, holds in every shell found:
# bash (through bash-completion's loader), zsh and fish, each interactive on
# a pseudo-terminal (see completion_query.zsh). The options expected are
# those the installed program's --help lists and the colour names those its
# --list shows, so that an option or a name one shell lacks fails here.
# Usage: completion_test.sh PREFIX BASH_COMPLETION ZSH FISH
#        completion_test.sh --cmake-install BUILD_DIR BASH_COMPLETION ZSH FISH
# The second form first installs the build with cmake --install into a
# scratch prefix.
# BASH_COMPLETION is bash-completion's main script; "-" for any of the three:
# that shell (or bash-completion) is missing and its checks are left out.
# The query runs in zsh, so zsh is needed for any shell to be queried.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$1" = --cmake-install ]; then
  shift
  prefix=$scratch/prefix
  cmake --install "$1" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
else
  prefix=$1
fi
share=$prefix/share
program=$prefix/bin/pensetup
bash_completion=$2
zsh=$3
fish=$4

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The options in the option column of --help ("-l, --list", "--color[=WHEN]",
# "--get COLOUR[,...]"), one a line.
help_options() {
  "$program" --help | sed -n '/^Options:$/,/^$/p' | grep -E '^ {2,6}-' | cut -c1-22 | tr ',' '\n' |
    awk '{ print $1 }' | sed 's/[=[].*//' | grep -E '^-' | sort -u
}
options=$(help_options | paste -sd'|')
long_options=$(help_options | grep -E '^--.' | paste -sd'|')
[[ $options == *--help* && $options == *-C* ]] || fail "no options found in --help: '$options'"
# The names as the form shows them, in the spelling a shell offers them.
mkdir "$scratch/pens"
: >"$scratch/pens/config.pen"
colours=$("$program" -C "$scratch/pens" --list | cut -c5-17 | sed 's/ *$//' | tr 'A-Z ' 'a-z-' | sort)
[ "$(echo "$colours" | wc -l)" -eq 16 ] || fail "--list shows no 16 colour names: $colours"
with() { echo "$colours" | sed "s/^/$1/" | sort | paste -sd'|'; }

# Directory names with a blank, a quote and a letter outside ASCII, which
# each shell must quote as it inserts them, and a file never to be offered.
work=$scratch/work
odd="dir with space 'é"
odd_typed="dir\\ with\\ space\\ \\'é"
mkdir -p "$work/$odd/inner" "$work/plots/site" "$work/other"
: >"$work/notes.txt"

# MODE, the line typed, and what it should give (see completion_query.zsh):
# with "all" the words offered, a trailing "=" or "/" left out; with "tab"
# the words after one Tab, and a last empty one when a blank follows.
rows=(
  all 'pensetup -' "$options"
  all 'pensetup --' "$long_options"
  all 'pensetup --se' '--set'
  all 'pensetup --set ' "$(with '')"
  all 'pensetup --get ' "$(with '')"
  all 'pensetup --set 4=2,' "$(with '4=2,')"
  all 'pensetup --set light-' 'light-blue|light-cyan|light-green|light-magenta|light-red'
  all 'pensetup --set=red=2,Light-R' '--set=red=2,light-red'
  all 'pensetup --get red,b' 'red,black|red,blue|red,bright-white|red,brown'
  all 'pensetup --get=Light' '--get=light-blue|--get=light-cyan|--get=light-green|--get=light-magenta|--get=light-red'
  all 'pensetup --set 4=' ''
  all 'pensetup --color=' '--color=always|--color=auto|--color=never'
  all 'pensetup --color=a' '--color=always|--color=auto'
  # Directories only, in each spelling of -C.
  all 'pensetup -C ' "$odd|other|plots"
  all 'pensetup -Cd' "-C$odd"
  all 'pensetup --directory=' "--directory=$odd|--directory=other|--directory=plots"
  all 'pensetup --directory ' "$odd|other|plots"
  all 'pensetup -C plots/' 'plots/site'
  # Each -C from the one before.
  all 'pensetup -C plots -C ' 'site'
  all 'pensetup -C plots --directory=s' '--directory=site'
  all "pensetup -C $odd_typed -C " 'inner'
  all "pensetup -C $odd_typed -C plots -C " ''
  # After one of --list, --get, --set, --help and --version, none of the
  # others; --set and -C may come again, --color only once.
  all 'pensetup --set red=1 -' '--|--color|--directory|--set|-C'
  all 'pensetup --set red=1 --set 2=3 --s' '--set'
  all 'pensetup --set red=1 --li' ''
  all 'pensetup -C d -' "$options"
  all 'pensetup -l -' '--|--color|--directory|-C'
  all 'pensetup --get red -' '--|--color|--directory|-C'
  all 'pensetup --help -' '--|--color|--directory|-C'
  all 'pensetup -V -' '--|--color|--directory|-C'
  all 'pensetup --color -' "$(echo "$options" | tr '|' '\n' | grep -vx -- --color | paste -sd'|')"
  all 'pensetup --color=never --list --' '--directory'
  all 'pensetup -- -' ''
  # What is inserted, quoted as the shell quotes it, read back by the shell.
  tab 'pensetup -Cdir' "pensetup|-C$odd/"
  tab 'pensetup --directory=dir' "pensetup|--directory=$odd/"
  tab 'pensetup -C dir' "pensetup|-C|$odd/"
  tab 'pensetup -C dir\ w' "pensetup|-C|$odd/"
  tab 'pensetup -C plots -C s' 'pensetup|-C|plots|-C|site/'
  tab 'pensetup --li' 'pensetup|--list|'
  tab 'pensetup --set 4=2,bla' 'pensetup|--set|4=2,black='
  tab 'pensetup --set dark-gre' 'pensetup|--set|dark-grey='
  tab 'pensetup --get red,ye' 'pensetup|--get|red,yellow|'
)
queries=$scratch/queries
for ((i = 0; i < ${#rows[@]}; i += 3)); do
  printf '%s\t%s\n' "${rows[i]}" "${rows[i + 1]}"
done >"$queries"

# Runs the table in one shell: KIND SHELL.
check_shell() {
  local kind=$1 shell=$2 answers i got want
  answers=$scratch/$kind.answers
  mkdir -p "$scratch/home-$kind"
  "$zsh" -f "$here/completion_query.zsh" "$kind" "$shell" "$prefix" "$work" "$scratch/home-$kind" "$queries" \
    >"$answers" || { fail "$kind: the query did not run"; return; }
  i=0
  while IFS= read -r got; do
    if [ "${rows[i]}" = all ]; then
      # A "--" typed whole is itself complete: some shells offer it, some not.
      got=$(echo "$got" | tr '|' '\n' | sed 's/[=/]$//' | sort -u | paste -sd'|')
      [[ ${rows[i + 1]} == *' --' ]] && got=$(echo "$got" | tr '|' '\n' | grep -vx -- -- | paste -sd'|')
    fi
    want=${rows[i + 2]}
    [ "$got" = "$want" ] || fail "$kind: '${rows[i + 1]}' (${rows[i]}) gave"$'\n'"  $got"$'\n'"instead of"$'\n'"  $want"
    i=$((i + 3))
  done <"$answers"
  [ "$i" -eq "${#rows[@]}" ] || fail "$kind: $((i / 3)) answers for $((${#rows[@]} / 3)) rows"
}

if [ "$zsh" = - ]; then
  echo "completions not queried: zsh, which drives the shells, is not installed"
fi

file=$share/bash-completion/completions/pensetup
if [ ! -f "$file" ]; then
  fail "no $file"
else
  bash -n "$file" || fail "bash -n $file"
  if [ "$bash_completion" = - ]; then
    echo "bash completion not queried: bash-completion is not installed"
  elif [ "$zsh" != - ]; then
    check_shell bash "$bash_completion"
  fi
fi

file=$share/zsh/vendor-completions/_pensetup
if [ ! -f "$file" ]; then
  fail "no $file"
elif [ "$zsh" != - ]; then
  "$zsh" -n "$file" || fail "zsh -n $file"
  check_shell zsh "$zsh"
fi

file=$share/fish/vendor_completions.d/pensetup.fish
if [ ! -f "$file" ]; then
  fail "no $file"
elif [ "$fish" = - ]; then
  echo "fish completion not checked: fish is not installed"
else
  "$fish" -n "$file" || fail "fish -n $file"
  [ "$zsh" = - ] || check_shell fish "$fish"
fi

[ "$failed" -eq 0 ] || exit 1
echo "completions load and complete as the table says in each shell found"
