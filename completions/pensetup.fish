# fish completion for pensetup

# The colour names after --set, for the last COLOUR=PEN of a comma list.
function __pensetup_set_colours
    set -l token (commandline -ct)
    set -l token (string replace -r -- '^--set=' '' $token)
    set -l done (string match -r -- '^.*,' $token)
    set -l last (string replace -r -- '^.*,' '' $token)
    string match -q -- '*=*' $last; and return
    for colour in black blue green cyan red magenta brown white dark-gray light-blue light-green light-cyan light-red light-magenta yellow bright-white
        echo "$done$colour="
    end
end

complete -c pensetup -f
complete -c pensetup -s l -l list -d 'Print the pens the form would show'
complete -c pensetup -l set -x -a '(__pensetup_set_colours)' -d 'Store PEN for COLOUR: COLOUR=PEN[,...]'
complete -c pensetup -s C -l directory -x -a '(__fish_complete_directories)' -d 'Work in DIR'
complete -c pensetup -l color -f -a 'auto always never' -d 'Colour bars: WHEN'
complete -c pensetup -s h -l help -d 'Print the help'
complete -c pensetup -s V -l version -d 'Print the version'
