/*
 * Picks the name to open from a directory listing. Entries go one by one into a scan that starts
 * empty, and the choice is made from its flag and count afterwards, so the order of the entries
 * does not matter.
 */
#include "pens/pen_file_name.hpp"

#include <algorithm>
#include <cstring>

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The array must hold the 10 characters and a terminator: 10 + 1 = 11.
static_assert(std::string_view(PEN_FILE_NAME).size() + 1 == std::tuple_size_v<PenFileName>);

PenFileName default_name()
{
    PenFileName name{};
    std::memcpy(name.data(), PEN_FILE_NAME, name.size() - 1);
    return name;
}

}  // namespace

void pen_name_scan_add(PenNameScan& scan, std::string_view entry)
{
    if (entry == PEN_FILE_NAME) {
        scan.exact = true;
    } else if (same_ignoring_case(entry, PEN_FILE_NAME)) {
        // Equal length means the copy fits, and the zeroed array supplies the terminator. Later
        // variants only raise the count, which rules the kept one out.
        if (++scan.variants == 1)
            std::memcpy(scan.variant.data(), entry.data(), entry.size());
    }
}

PenFileName pen_name_scan_result(const PenNameScan& scan)
{
    return !scan.exact && scan.variants == 1 ? scan.variant : default_name();
}

PenFileName pen_name_listed(const PenNameScan& scan, int listing_error)
{
    return listing_error != 0 ? default_name() : pen_name_scan_result(scan);
}
