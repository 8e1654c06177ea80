/*
 * Converts between the table's signed 16-bit entries and the file's 32 bytes, using shifts and
 * masks so that the host's byte order plays no part. For example, -2 is 0xFFFE and is stored as FE
 * FF.
 */
#include "pens/pen_file_bytes.hpp"

#include <algorithm>

PenFileBytes encode_pen_table(const PenTable& table)
{
    PenFileBytes bytes{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(table[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

void decode_pen_bytes(std::span<const std::uint8_t> bytes, PenTable& table)
{
    const std::size_t count = std::min(bytes.size(), PEN_FILE_BYTES);
    for (std::size_t i = 0; i < count; ++i) {
        // Starting from the present entry lets an odd count work: three bytes replace entry 0 and
        // only the low half of entry 1.
        auto value = static_cast<std::uint16_t>(table[i / 2]);
        if (i % 2 == 0)
            value = static_cast<std::uint16_t>((value & 0xFF00) | bytes[i]);
        else
            value = static_cast<std::uint16_t>((value & 0x00FF) | (bytes[i] << 8));
        table[i / 2] = static_cast<std::int16_t>(value);
    }
}
