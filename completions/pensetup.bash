# bash completion for pensetup                              -*- shell-script -*-

_pensetup_colours='black blue green cyan red magenta brown white dark-gray light-blue light-green light-cyan light-red light-magenta yellow bright-white'

# The colour names that start with $1 (in any letter case, a space or a
# hyphen between the words), each followed by $2; "grey" where the name
# has "gray", for one who spells it so.
_pensetup_colour_names()
{
    local typed=${1,,} colour
    typed=${typed// /-}
    for colour in $_pensetup_colours; do
        [[ $colour == "$typed"* ]] && REPLY+=("$colour$2")
    done
    [[ $typed == dark-gre* && dark-grey == "$typed"* ]] && REPLY+=("dark-grey$2")
}

# A word as typed, with the quoting a path is typed with taken off (a
# backslash, '...', "..." and a leading ~/), into REPLY; fails for a word
# that expands in other ways, which is then not guessed at.
_pensetup_unquote()
{
    local word=$1 out= quote= c k
    [[ $word == '~' || $word == '~/'* ]] && out=$HOME && word=${word:1}
    for ((k = 0; k < ${#word}; k++)); do
        c=${word:k:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote= || out+=$c
        elif [[ $c == '\' && (-z $quote || ${word:k+1:1} == [\$\`\"\\]) ]]; then
            ((k++))
            out+=${word:k:1}
        elif [[ $c == [\$\`] ]]; then
            return 1
        elif [[ $c == '"' ]]; then
            [[ $quote ]] && quote= || quote=$c
        elif [[ $c == "'" && -z $quote ]]; then
            quote=$c
        else
            out+=$c
        fi
    done
    REPLY=$out
}

_pensetup()
{
    # bash splits "--set=red=2" at each "=" (COMP_WORDBREAKS): each argument
    # is put back together from its pieces, the one under the cursor too.
    local args=() i=1 piece
    while ((i <= COMP_CWORD)); do
        piece=${COMP_WORDS[i]}
        if ((${#args[@]} > 0)) && [[ $piece == "=" || ${COMP_WORDS[i - 1]} == "=" ]] && ((i > 1)); then
            args[${#args[@]} - 1]+=$piece
        else
            args+=("$piece")
        fi
        ((i++))
    done
    local arg=${args[${#args[@]} - 1]}
    # The part bash replaces: after the last break character in the argument.
    local word=$arg
    [[ $COMP_WORDBREAKS == *=* ]] && word=${word##*=}
    [[ $COMP_WORDBREAKS == *:* ]] && word=${word##*:}
    local kept=${arg:0:${#arg}-${#word}}

    # What the arguments before it have settled: the one option of --list,
    # --get, --set, --help and --version (--set may come again), --color,
    # the directories of -C in turn, and whether "--" ended the options.
    local action= colour_given= ended= dirs=() value_of= a
    for a in "${args[@]:0:${#args[@]}-1}"; do
        if [[ $value_of ]]; then
            [[ $value_of == -C ]] && dirs+=("$a")
            value_of=
            continue
        fi
        case $a in
        --) ended=1 ;;
        --list | -l) action=list ;;
        --help | -h) action=help ;;
        --version | -V) action=version ;;
        --get=*) action=get ;;
        --set=*) action=set ;;
        --get | --set) action=${a#--} value_of=$a ;;
        --color | --color=*) colour_given=1 ;;
        --directory) value_of=-C ;;
        --directory=*) dirs+=("${a#*=}") ;;
        -C) value_of=-C ;;
        -C?*) dirs+=("${a#-C}") ;;
        esac
    done
    [[ $ended ]] && return

    local option=$value_of value=$arg
    if [[ -z $option ]]; then
        case $arg in
        --*=*) option=${arg%%=*} value=${arg#*=} ;;
        -C?*) option=-C value=${arg#-C} ;;
        esac
    fi
    [[ $option == --directory ]] && option=-C

    local candidates=() before=${arg:0:${#arg}-${#value}}
    case $option in
    --set | --get)
        # The last item of a comma list; a pen number is not guessed.
        local done_part= last=$value suffix=
        [[ $option == --set ]] && suffix==
        if [[ $value == *,* ]]; then
            done_part=${value%,*},
            last=${value##*,}
        fi
        if [[ $last != *=* ]]; then
            local REPLY=()
            _pensetup_colour_names "$last" "$suffix"
            local name
            for name in "${REPLY[@]}"; do
                candidates+=("$before$done_part$name")
            done
            [[ $suffix ]] && compopt -o nospace
        fi
        ;;
    --color)
        local when
        for when in auto always never; do
            [[ $when == "$value"* ]] && candidates+=("$before$when")
        done
        ;;
    -C)
        # Each directory is entered from the one before, so the names are
        # those under the last one given.
        local base=. d REPLY
        for d in "${dirs[@]}"; do
            _pensetup_unquote "$d" || { base=; break; }
            if [[ $REPLY == /* ]]; then base=$REPLY; else base=$base/$REPLY; fi
        done
        [[ $base ]] || return
        # bash quotes what it inserts as a file name (-o filenames), the text
        # before the name included; the slash is added here, since bash would
        # look for the name in the current directory.
        compopt -o filenames -o nospace
        while IFS= read -r d; do
            candidates+=("$before$d/")
        done < <(cd -- "$base" 2>/dev/null && compgen -d -- "$value")
        ;;
    *)
        [[ $arg == -* ]] || return
        local offered=(-C --directory= --)
        [[ $colour_given ]] || offered+=(--color --color=)
        case $action in
        '') offered+=(-l --list --get --set -h --help -V --version) ;;
        set) offered+=(--set) ;;
        esac
        local opt
        for opt in "${offered[@]}"; do
            [[ $opt == "$arg"* ]] && candidates+=("$opt")
        done
        [[ ${#candidates[@]} -eq 1 && ${candidates[0]} == *= ]] && compopt -o nospace
        ;;
    esac
    COMPREPLY=()
    local c
    for c in "${candidates[@]}"; do
        COMPREPLY+=("${c:${#kept}}")
    done
}
complete -F _pensetup pensetup
