#pragma once

#include <string_view>

// Whether the locale's characters are UTF-8: the C library's word for it
// (`codeset`, from nl_langinfo), checked against the character set the
// locale's name gives after its ".", if any. Some C libraries (musl) answer
// UTF-8 for every locale but C, even for one named en_US.ISO-8859-1.
bool locale_is_utf8(std::string_view codeset, std::string_view name);
