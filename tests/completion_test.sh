#!/usr/bin/env bash
# Checks the shell completions as installed under PREFIX (beside
# PREFIX/bin/pensetup): each file parses, and each shell, finding it where it
# looks for completions, completes an option and colour names after --set.
# Usage: completion_test.sh PREFIX BASH_COMPLETION ZSH FISH
#        completion_test.sh --cmake-install BUILD_DIR BASH_COMPLETION ZSH FISH
# The second form first installs the build with cmake --install into a
# scratch prefix.
# BASH_COMPLETION is bash-completion's main script; "-" for any of the three:
# that shell (or bash-completion) is missing and its checks are left out.
set -euo pipefail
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
bash_completion=$2
zsh=$3
fish=$4

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# Compares what a shell offered, one candidate a line, with what it should.
offers() {
  local what=$1 got=$2 want=$3
  if [ "$got" != "$want" ]; then
    fail "$what offered:"$'\n'"$got"$'\n'"instead of:"$'\n'"$want"
  fi
}
light=$'light-blue=\nlight-cyan=\nlight-green=\nlight-magenta=\nlight-red='

file=$share/bash-completion/completions/pensetup
if [ ! -f "$file" ]; then
  fail "no $file"
else
  bash -n "$file" || fail "bash -n $file"
fi
if [ "$bash_completion" = - ]; then
  echo "bash completion not queried: bash-completion is not installed"
elif [ -f "$file" ]; then
  # bash-completion loads it by the command's name from XDG_DATA_DIRS; the
  # words are as bash splits them (at "=" too).
  query() {
    XDG_DATA_DIRS=$share BASH_COMPLETION_USER_DIR=/nonexistent bash --norc --noprofile -c '
      source "$1" && shift
      __load_completion pensetup || { echo "not loaded"; exit; }
      COMP_WORDS=("$@")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
      "$(complete -p pensetup | sed -n "s/.*-F \([^ ]*\) .*/\1/p")" pensetup "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$bash_completion" "$@"
  }
  offers "bash: pensetup --se" "$(query pensetup --se)" "--set"
  offers "bash: pensetup --set light-" "$(query pensetup --set light-)" "$light"
  offers "bash: pensetup --set=red=2,Light-R" "$(query pensetup --set = red = 2,Light-R)" "2,light-red="
  offers "bash: pensetup --color=a" "$(query pensetup --color = a)" $'always\nauto'
fi

file=$share/zsh/vendor-completions/_pensetup
if [ ! -f "$file" ]; then
  fail "no $file"
elif [ "$zsh" = - ]; then
  echo "zsh completion not checked: zsh is not installed"
else
  "$zsh" -n "$file" || fail "zsh -n $file"
  query() { "$zsh" -f "$(dirname "$0")/zsh_completion_query.zsh" "$zsh" "$(dirname "$file")" "$1"; }
  offers "zsh: pensetup --se" "$(query 'pensetup --se')" "--set"
  offers "zsh: pensetup --set light-" "$(query 'pensetup --set light-')" "${light//=/}"
fi

file=$share/fish/vendor_completions.d/pensetup.fish
if [ ! -f "$file" ]; then
  fail "no $file"
elif [ "$fish" = - ]; then
  echo "fish completion not checked: fish is not installed"
else
  "$fish" -n "$file" || fail "fish -n $file"
  # fish loads it from XDG_DATA_DIRS on the first completion of a pensetup
  # it finds on the PATH; the user's own files are kept out of it.
  home=$scratch/home
  mkdir "$home"
  query() {
    PATH=$prefix/bin:$PATH HOME=$home XDG_DATA_DIRS=$share XDG_CONFIG_HOME=$home XDG_DATA_HOME=$home \
      "$fish" -c "complete -C '$1'" | cut -f1 | sort
  }
  offers "fish: pensetup --se" "$(query 'pensetup --se')" "--set"
  offers "fish: pensetup --set light-" "$(query 'pensetup --set light-')" "$light"
fi

[ "$failed" -eq 0 ] || exit 1
echo "completions load and complete in each shell found"
