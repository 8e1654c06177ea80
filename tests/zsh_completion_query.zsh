# Prints, one a line, the matches an interactive zsh offers when Tab is typed
# after LINE, with completion functions from DIR first in its fpath. That zsh
# (ZSH, as a path) runs on a pseudo-terminal (zpty); compadd is wrapped there
# to print the matches it keeps.
# Usage: ZSH -f zsh_completion_query.zsh ZSH DIR LINE
zmodload zsh/zpty || exit 2
zsh=$1 dir=$2 line=$3
zpty z "${(q)zsh}" -f -i
zpty -w z "PS1= RPS1=; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd() {
  if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -O hits "$@"
  (( $#hits )) && print -r -- "<match:${(j:|:)hits}>"
  builtin compadd "$@"
}'
# Split, so that the echo of the command itself does not match.
zpty -w z 'print -r -- "<rea""dy>"'
out=
for i in {1..200}; do
  while zpty -rt z chunk 2>/dev/null; do out+=$chunk; done
  [[ $out == *'<ready>'* ]] && break
  sleep 0.05
done
out= quiet=0
zpty -w -n z "$line"$'\t'
# Until a match has come and nothing more for a while, or five seconds.
for i in {1..100}; do
  got=0
  while zpty -rt z chunk 2>/dev/null; do out+=$chunk; got=1; done
  (( got )) && quiet=0 || (( quiet++ ))
  [[ $out == *'<match:'* ]] && (( quiet > 6 )) && break
  sleep 0.05
done
zpty -d z
print -r -- "$out" | grep -ao '<match:[^>]*>' | sed 's/^<match://; s/>$//' | tr '|' '\n' | sort
