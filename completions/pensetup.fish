# fish completion for pensetup

# The colour names that start with $argv[1] (in any letter case, a space or a
# hyphen between the words), each after $argv[2] and followed by $argv[3];
# "grey" where the name has "gray", for one who spells it so.
function __pensetup_colour_names
    set -l typed (string lower -- $argv[1] | string replace -a ' ' -)
    set -l names black blue green cyan red magenta brown white dark-gray light-blue light-green light-cyan light-red light-magenta yellow bright-white
    string match -q -- 'dark-gre*' $typed; and set -a names dark-grey
    for name in $names
        test (string sub -l (string length -- $typed) -- $name) = "$typed"; and printf '%s%s%s\tColour\n' $argv[2] $name $argv[3]
    end
end

# The directories under $argv[1] that start with $argv[2], each after
# $argv[3] and followed by a slash.
function __pensetup_directories
    set -l dir (string replace -r -- '[^/]*$' '' $argv[2])
    set -l name (string replace -r -- '^.*/' '' $argv[2])
    # Where to look: a name from / or ~ does not start from the base.
    set -l path $argv[1]$dir
    string match -q -- '/*' $dir; and set path $dir
    string match -q -- '~/*' $dir; and set path $HOME(string sub -s 2 -- $dir)
    # Hidden ones only when asked for, as everywhere else.
    set -l found $path*/
    string match -q -- '.*' $name; and set found $path.*/ $path*/
    for entry in $found
        set entry (string sub -s (math (string length -- $path) + 1) -- $entry | string replace -r -- '/$' '')
        contains -- $entry . ..; and continue
        test (string sub -l (string length -- $name) -- $entry) = "$name"; and printf '%s%s%s/\tDirectory\n' $argv[3] $dir $entry
    end
end

# What pensetup takes for the token under the cursor, given the tokens
# before it: one candidate a line, a description after a tab.
function __pensetup_complete
    set -l tokens (commandline -opc)
    set -e tokens[1]
    # The token as typed, its quotes and backslashes taken off.
    set -l token (commandline -ct | string unescape)
    set -q token[1]; or set token ''
    # What the tokens before it have settled: the one option of --list,
    # --get, --set, --help and --version (--set may come again), --color, and
    # the directories of -C, each from the one before.
    set -l action
    set -l colour_given
    set -l base ./
    set -l value_of
    for t in $tokens
        set -l dir
        if set -q value_of[1]
            test $value_of = -C; and set dir $t
            set value_of
        else
            switch $t
                case --
                    return
                case -l --list
                    set action list
                case -h --help
                    set action help
                case -V --version
                    set action version
                case --get --set
                    set action $t
                    set value_of $t
                case '--get=*' '--set=*'
                    set action (string sub -l 5 -- $t)
                case --color '--color=*'
                    set colour_given 1
                case -C --directory
                    set value_of -C
                case '--directory=*'
                    set dir (string sub -s 13 -- $t)
                case '-C?*'
                    set dir (string sub -s 3 -- $t)
            end
        end
        if set -q dir[1]
            string match -q -- '~' $dir; or string match -q -- '~/*' $dir; and set dir $HOME(string sub -s 2 -- $dir)
            string match -q -- '/*' $dir; and set base ''
            set base $base$dir/
        end
    end

    set -l option $value_of
    set -l value $token
    if not set -q option[1]
        switch $token
            case '--*=*'
                set option (string replace -r -- '=.*' '' $token)
                set value (string replace -r -- '^[^=]*=' '' $token)
            case '-C?*'
                set option -C
                set value (string sub -s 3 -- $token)
        end
    end
    set -l before (string sub -l (math (string length -- $token) - (string length -- $value)) -- $token)
    switch "$option"
        case --set --get
            # The last item of a comma list; a pen number is not guessed.
            set -l done (string replace -r -- '[^,]*$' '' $value)
            set -l last (string replace -r -- '^.*,' '' $value)
            if test $option = --set
                string match -q -- '*=*' $last; or __pensetup_colour_names $last "$before$done" =
            else
                __pensetup_colour_names $last "$before$done" ''
            end
        case --color
            for when in auto always never
                printf '%s%s\tColour bars\n' "$before" $when
            end
        case -C --directory
            __pensetup_directories "$base" "$value" "$before"
        case ''
            string match -q -- '-*' $token; or return
            printf '%s\tWork in DIR, each from the one before\n' -C --directory
            printf '%s\tEnd of the options\n' --
            set -q colour_given[1]; or printf '%s\tColour bars: auto, always or never\n' --color --color=
            switch "$action"
                case ''
                    printf '%s\tPrint the pens the form would show\n' -l --list
                    printf '%s\tPrint the pen of each COLOUR\n' --get
                    printf '%s\tStore PEN for COLOUR: COLOUR=PEN[,...]\n' --set
                    printf '%s\tPrint the help\n' -h --help
                    printf '%s\tPrint the version\n' -V --version
                case --set
                    printf '%s\tStore PEN for COLOUR: COLOUR=PEN[,...]\n' --set
            end
    end
end

complete -c pensetup -f -a '(__pensetup_complete)'
