# bash completion for pensetup                              -*- shell-script -*-

_pensetup_colours='black blue green cyan red magenta brown white dark-gray light-blue light-green light-cyan light-red light-magenta yellow bright-white'

_pensetup()
{
    # bash splits "--set=red=2" at each "=" (COMP_WORDBREAKS): the argument
    # under the cursor is put back together from its pieces.
    local i=$COMP_CWORD
    while ((i > 1)) && [[ ${COMP_WORDS[i]} == "=" || ${COMP_WORDS[i - 1]} == "=" ]]; do
        ((i--))
    done
    local arg="" prev=${COMP_WORDS[i - 1]} j
    for ((j = i; j <= COMP_CWORD; j++)); do
        arg+=${COMP_WORDS[j]}
    done
    # The part bash replaces: after the last break character in the argument.
    local word=$arg
    [[ $COMP_WORDBREAKS == *=* ]] && word=${word##*=}
    [[ $COMP_WORDBREAKS == *:* ]] && word=${word##*:}
    local kept=${arg:0:${#arg}-${#word}}

    local option=$prev value=$arg
    if [[ $arg == --*=* ]]; then
        option=${arg%%=*}
        value=${arg#*=}
    elif [[ $arg == -C?* ]]; then
        option=-C
        value=${arg#-C}
    elif [[ $prev == -C ]] || [[ $prev == --set ]] || [[ $prev == --directory ]]; then
        :
    else
        option=
    fi

    local candidates=()
    case $option in
    --set)
        # The last COLOUR=PEN of a comma list; a pen number is not guessed.
        local done_part="" last=$value
        if [[ $value == *,* ]]; then
            done_part=${value%,*},
            last=${value##*,}
        fi
        if [[ $last != *=* ]]; then
            local colour lower=${last,,}
            for colour in $_pensetup_colours; do
                [[ $colour == "$lower"* ]] && candidates+=("${arg:0:${#arg}-${#value}}$done_part$colour=")
            done
            compopt -o nospace 2>/dev/null
        fi
        ;;
    --color)
        local when
        for when in auto always never; do
            [[ $when == "$value"* ]] && candidates+=("--color=$when")
        done
        ;;
    -C | --directory)
        # Where bash replaces the directory alone, it quotes it and marks it
        # with a slash itself; glued to -C, the slash is added here.
        local dir before=${arg:0:${#arg}-${#value}} slash=/
        if [[ ${#before} -eq ${#kept} ]]; then
            slash=
            compopt -o filenames 2>/dev/null
        else
            compopt -o nospace 2>/dev/null
        fi
        while IFS= read -r dir; do
            candidates+=("$before$dir$slash")
        done < <(compgen -d -- "$value")
        ;;
    *)
        if [[ $arg == -* ]]; then
            local opt
            for opt in -l --list --set -C --directory= --color --color= -h --help -V --version --; do
                [[ $opt == "$arg"* ]] && candidates+=("$opt")
            done
            [[ ${#candidates[@]} -eq 1 && ${candidates[0]} == *= ]] && compopt -o nospace 2>/dev/null
        fi
        ;;
    esac
    COMPREPLY=()
    local c
    for c in "${candidates[@]}"; do
        COMPREPLY+=("${c:${#kept}}")
    done
}
complete -F _pensetup pensetup
