# Types lines into an interactive bash, zsh or fish on a pseudo-terminal
# (zpty) and prints, one result a line, what that shell's completion made of
# each: QUERIES holds one query a line, "MODE<tab>LINE", where MODE is
#   all  the words offered for the last word of LINE, as that shell inserts
#        them all at once (bash: insert-completions; zsh: compstate[insert]=all;
#        fish: complete -C), decoded by the shell's own parser, sorted,
#        joined by "|"; empty when nothing is offered
#   tab  the words of the line after one Tab, decoded the same way, joined
#        by "|", with a last empty word when a blank follows
# The shell starts in WORK with its completions from PREFIX/share, as
# installed there, found where that shell looks for them.
# Usage: zsh -f completion_query.zsh KIND SHELL PREFIX WORK HOME QUERIES
#   KIND: bash (SHELL is then bash-completion's main script), zsh or fish
zmodload zsh/zpty || exit 2
kind=$1 shell=$2 prefix=$3 work=$4 home=$5 queries=$6
share=$prefix/share
# Each shell writes its answers here rather than to the terminal, which it
# redraws around them.
results=$home/completion-answers
: >$results

typeset -a setup
case $kind in
bash)
  # bash-completion's loader finds the file by the command's name.
  zpty q env XDG_DATA_DIRS=${(q)share} BASH_COMPLETION_USER_DIR=/nonexistent HOME=${(q)home} \
    LANG=C.UTF-8 TERM=dumb INPUTRC=/dev/null bash --norc --noprofile -i
  setup=(
    'PS1= PS2=; source '${(q)shell}
    '_q_out() { local w REPLY=(); set -f; eval "w=($READLINE_LINE)" 2>/dev/null && REPLY=("${w[@]}") || REPLY=("<cannot parse: $READLINE_LINE>"); set +f; [[ $READLINE_LINE == *" " && $READLINE_LINE != *"\ " ]] && REPLY+=(""); local IFS="|"; printf "%s\t%s\n" "$READLINE_LINE" "${REPLY[*]}" >>'${(q)results}'; }'
    'bind -x '\''"\C-x\C-p": _q_out'\'
    'bind '\''"\C-x\C-a": insert-completions'\'
  )
  ;;
zsh)
  zpty q env HOME=${(q)home} LANG=C.UTF-8 TERM=dumb ${(q)shell} -f -i
  setup=(
    'PS1= RPS1= PS2=; fpath=('${(q)share}'/zsh/vendor-completions $fpath); autoload -Uz compinit; compinit -u -D'
    '_q_all() { compstate[insert]=all; compstate[list]= }; _q_insert_all() { comppostfuncs=(_q_all); zle complete-word }; zle -N _q_insert_all; bindkey "^X^A" _q_insert_all'
    '_q_out() { local -a w=("${(@Q)${(z)BUFFER}}"); [[ $BUFFER == *" " && $BUFFER != *"\ " ]] && w+=(""); print -r -- "$BUFFER"$'\''\t'\''"${(j:|:)w}" >>'${(q)results}' }; zle -N _q_out; bindkey "^X^P" _q_out'
  )
  ;;
fish)
  # fish loads it from XDG_DATA_DIRS on the first completion of a pensetup
  # it finds on the PATH; the user's own files are kept out of it.
  # Its first interactive start would make completions from the man pages
  # in the background, into a folder the test then cannot remove: with the
  # folder there already, it makes none.
  mkdir -p $home/fish/generated_completions
  zpty q env PATH=${(q)prefix}/bin:$PATH HOME=${(q)home} XDG_DATA_DIRS=${(q)share} XDG_CONFIG_HOME=${(q)home} \
    XDG_DATA_HOME=${(q)home} LANG=C.UTF-8 TERM=dumb ${(q)shell} -i
  setup=(
    'function fish_prompt; end; function fish_greeting; end; function fish_title; end'
    'function _q_out; set -l w (commandline -o); string match -q -- "* " (commandline); and not string match -q -- "*\\ " (commandline); and set -a w ""; printf "%s\t%s\n" (commandline) (string join "|" -- $w) >>'${(q)results}'; end'
    'function _q_all; set -l c (complete -C (commandline -c) | string replace -r -- "\t.*" ""); set -q c[1]; and commandline -t -- (string join " " -- (string escape -- $c)); end'
    'bind \cx\cp _q_out; bind \cx\ca _q_all'
  )
  ;;
*) print -u2 "unknown shell kind $kind"; exit 2 ;;
esac

# Drains the pty until CONDITION holds, for at most SECONDS seconds (on a
# busy machine a shell may take a while to start).
typeset out=
wait_until() {
  local chunk i
  for i in {1..$(( $2 * 100 ))}; do
    while zpty -rt q chunk 2>/dev/null; do out+=$chunk; done
    eval "$1" && return 0
    sleep 0.01
  done
  return 1
}

for line in $setup "cd ${(q)work}"; do
  zpty -w q "$line"
done
# Split, so that the echo of the command itself does not match.
zpty -w q 'echo "<rea""dy>"'
wait_until '[[ $out == *"<ready>"* ]]' 30 || { print -u2 "$kind did not start:"; print -u2 -r -- "$out"; exit 2; }

# Whether the shell has written its answer to query N, the line whole.
answered() {
  local text
  IFS= read -r -d '' text <$results
  [[ $text == *$'\n' ]] || return 1
  answers=("${(@f)text%$'\n'}")
  (( $#answers >= $1 ))
}

typeset -i answered=0
typeset -a answers
while IFS=$'\t' read -r mode line; do
  out=
  case $mode in
  all) zpty -w -n q "$line"$'\C-x\C-a\C-x\C-p\C-a\C-k' ;;
  tab) zpty -w -n q "$line"$'\t\C-x\C-p\C-a\C-k' ;;
  esac
  (( answered++ ))
  if ! wait_until 'answered $answered' 10; then
    print -u2 -r -- "$kind: no answer to '$line'; the terminal showed:"
    print -u2 -r -- "$out"
    exit 2
  fi
  raw=${answers[answered]%%$'\t'*}
  words=${answers[answered]#*$'\t'}
  if [[ $mode == tab ]]; then
    print -r -- "$words"
    continue
  fi
  # The words before the last one are the line's own; nothing offered
  # leaves the line as it was.
  typeset -a typed=("${(@z)line}") got=("${(@s:|:)words}")
  [[ $line == *" " && $line != *"\ " ]] && typed+=("")
  if [[ $raw == "$line" ]]; then
    got=()
  else
    got=("${(@)${(@)got[$#typed,-1]}:#}")
    # bash inserts them all after the part of the word before its last "="
    # (a break character of COMP_WORDBREAKS): only the first has it.
    if [[ $kind == bash && $typed[-1] == *=* ]]; then
      kept=${(Q)typed[-1]%=*}=
      got=("$got[1]" "${(@)got[2,-1]/#/$kept}")
    fi
  fi
  print -r -- "${(j:|:)${(@uo)got}}"
done <"$queries"
zpty -d q
