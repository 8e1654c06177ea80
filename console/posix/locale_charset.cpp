/*
 * Takes a locale as UTF-8 only if the codeset says so and the character set in its name, if any,
 * agrees.
 */
#include "console/posix/locale_charset.hpp"

#include <algorithm>

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool names_utf8(std::string_view charset)
{
    std::string_view want = "utf8";
    std::size_t at = 0;
    for (const char c : charset) {
        if (c == '-')
            continue;
        if (at == want.size() || ascii_lower(c) != want[at])
            return false;
        ++at;
    }
    // A mere prefix such as "utf" fails here.
    return at == want.size();
}

}  // namespace

bool locale_is_utf8(std::string_view codeset, std::string_view name)
{
    if (codeset != "UTF-8")
        return false;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return true;
    // Without an "@" the count is huge and substr stops at the end; "de_DE.UTF-8@euro" gives
    // "UTF-8".
    const std::string_view charset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return names_utf8(charset);
}
