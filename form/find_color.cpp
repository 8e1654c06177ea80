/*
 * Looks a word up as a number first, then against the form's colour names in order, ignoring case.
 */
#include "form/find_color.hpp"

#include "form/pen_list.hpp"

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A letter of the word against the name's letter at `n`; the British "grey"
// is taken for "Gray".
bool same_letter(char letter, std::string_view name, std::size_t n)
{
    // In "Dark Gray" the "a" is at 7, and the four letters from 5 are "Gray", so an "e" passes
    // there.
    return lower(letter) == lower(name[n]) || (lower(letter) == 'e' && n >= 2 && name.substr(n - 2, 4) == "Gray");
}

bool names(std::string_view word, std::string_view name)
{
    std::size_t w = 0;
    for (std::size_t n = 0; n < name.size(); ++n) {
        if (name[n] == ' ') {
            // The separator is optional: for "darkgray" `w` stays on the "g".
            if (w < word.size() && (word[w] == ' ' || word[w] == '-'))
                ++w;
            continue;
        }
        if (w == word.size() || !same_letter(word[w], name, n))
            return false;
        ++w;
    }
    // Letters left over refuse the word: "reds" matches all of "Red" but stops at 3 of 4.
    return w == word.size();
}

int number(std::string_view word)
{
    // Two digits at most, so "007" is refused and `value` cannot pass 99.
    if (word.empty() || word.size() > 2)
        return -1;
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value < COLOR_COUNT ? value : -1;
}

}  // namespace

int find_color(std::string_view word)
{
    if (const int color = number(word); color >= 0)
        return color;
    for (int color = 0; color < COLOR_COUNT; ++color)
        if (names(word, color_name(color)))
            return color;
    return -1;
}
