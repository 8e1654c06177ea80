/*
 * Cuts a command line into words inside its own buffer, with one pointer reading and another
 * writing behind it. The first word goes through split_program_name, later ones through
 * split_word, and both move the reader on and return where the word's zero belongs.
 */
#include "console/command_line_words.hpp"

namespace {

bool is_blank(char ch)
{
    return ch == ' ' || ch == '\t';
}

// The program's name: no escapes, as the runtime takes it.
char* split_program_name(char*& in, char* out)
{
    if (*in == '"') {
        ++in;
        while (*in != '\0' && *in != '"')
            *out++ = *in++;
        if (*in == '"')
            ++in;
    } else {
        while (*in != '\0' && !is_blank(*in))
            *out++ = *in++;
    }
    return out;
}

char* split_word(char*& in, char* out)
{
    bool quoted = false;
    while (*in != '\0' && (quoted || !is_blank(*in))) {
        std::size_t backslashes = 0;
        while (*in == '\\') {
            ++backslashes;
            ++in;
        }
        if (*in != '"') {
            while (backslashes-- > 0)
                *out++ = '\\';
            // After backslashes the next character may be a blank or the end, so it is tested
            // again before it is copied.
            if (*in != '\0' && (quoted || !is_blank(*in)))
                *out++ = *in++;
            continue;
        }
        // Three backslashes and a quote give one backslash here, then a literal quote below.
        for (std::size_t i = 0; i < backslashes / 2; ++i)
            *out++ = '\\';
        if (backslashes % 2 == 1) {
            *out++ = *in++;
        } else if (quoted && in[1] == '"') {
            *out++ = '"';
            in += 2;
        } else {
            quoted = !quoted;
            ++in;
        }
    }
    return out;
}

}  // namespace

std::size_t split_command_line(char* line, std::span<const char*> words)
{
    char* in = line;
    char* out = line;
    std::size_t count = 0;
    for (bool first = true; *in != '\0'; first = false) {
        if (!first) {
            while (is_blank(*in))
                ++in;
            if (*in == '\0')
                break;
        }
        // The output never runs ahead of the input, so the line is rewritten
        // in place; the zero may land on the blank that ended the word.
        char* const start = out;
        char* const end = first ? split_program_name(in, out) : split_word(in, out);
        const bool at_end = *in == '\0';
        // Step off the blank before the zero is stored: if nothing was dropped, both share a
        // position, and the loop would take that zero for the line's end.
        if (is_blank(*in))
            ++in;
        *end = '\0';
        out = end + 1;
        if (count < words.size())
            words[count] = start;
        ++count;
        if (at_end)
            break;
    }
    return count < words.size() ? count : words.size();
}
