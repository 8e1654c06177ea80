#pragma once

// How the form can be shown, from $TERM (nullptr when unset) and whether the
// keys come from a terminal.
enum class FormTerminal {
    LIVE,        // as the streams allow: live on a terminal, as text otherwise
    PLAIN_TEXT,  // no control sequences at all: only the final screen as text
    UNUSABLE,    // a terminal that cannot show the form, and no other way in
};

FormTerminal form_terminal(const char* term, bool keys_from_terminal);
