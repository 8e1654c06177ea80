#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/keys/key_codes.hpp"

// Turns the bytes a terminal (or a pipe) sends into KeyCodes. No I/O: bytes
// and the time they arrived go in, keystrokes come out, so a key split over
// several reads decodes the same as one read in a single piece.

// Milliseconds after a lone ESC before it counts as the Escape key.
inline constexpr std::int64_t ESCAPE_WAIT_MS = 50;
// How long after an Escape a "[" or "O" is still taken as the start of a
// sequence that a slow link delivered late.
inline constexpr std::int64_t LATE_SEQUENCE_MS = 1000;
// Finished keys waiting for decoder_next. One feed finishes at most three,
// so a caller that drains after every feed never loses one; when the queue
// is full, further keys are dropped.
inline constexpr std::size_t KEY_QUEUE_SIZE = 16;

enum class DecoderState : std::uint8_t {
    GROUND,
    ESCAPE,          // ESC seen: a sequence, an Alt key or the Escape key
    ESCAPE_ESCAPE,   // ESC ESC: an Alt prefix before a sequence, or two Escapes
    CSI,             // ESC [
    SS3,             // ESC O
    LINUX_FUNCTION,  // ESC [ [ : the next byte names F1 to F5
    UTF8,            // inside a multi-byte character
};

struct KeyDecoder {
    bool utf8 = false;
    DecoderState state = DecoderState::GROUND;
    // The key in progress came after an extra ESC, which makes it an Alt key.
    bool alt = false;
    // When the ESC that ESCAPE or ESCAPE_ESCAPE waits on arrived.
    std::int64_t escape_ms = 0;
    // An Escape went out on expiry and nothing has come since.
    bool late_sequence_open = false;
    std::int64_t late_escape_ms = 0;

    // Numeric parameters of the sequence in progress, read as they arrive.
    std::array<std::uint16_t, 2> params{};
    std::uint8_t param_count = 0;
    // Private markers, sub-parameters, a third parameter, or a parameter after
    // an intermediate byte: the sequence names no key this decoder knows.
    bool params_unusable = false;
    bool has_intermediate = false;

    char32_t utf8_value = 0;
    std::uint8_t utf8_length = 0;
    std::uint8_t utf8_missing = 0;

    std::array<KeyCode, KEY_QUEUE_SIZE> queue{};
    std::uint8_t queue_head = 0;
    std::uint8_t queue_count = 0;
};

void decoder_reset(KeyDecoder& decoder, bool utf8);
void decoder_feed(KeyDecoder& decoder, std::uint8_t byte, std::int64_t now_ms);
// The next finished keystroke, oldest first.
std::optional<KeyCode> decoder_next(KeyDecoder& decoder);
// When decoder_expire must run if no further byte arrives before then.
std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder);
void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms);
// The input has ended: whatever is unfinished becomes a keystroke.
void decoder_finish(KeyDecoder& decoder);
