#include "app/form_terminal.hpp"

#include <string_view>

FormTerminal form_terminal(const char* term, bool keys_from_terminal)
{
    // An unknown TERM is taken to speak the sequences: every terminal in use
    // does. "dumb" says outright that it does not.
    if (term == nullptr || std::string_view(term) != "dumb")
        return FormTerminal::LIVE;
    return keys_from_terminal ? FormTerminal::UNUSABLE : FormTerminal::PLAIN_TEXT;
}
