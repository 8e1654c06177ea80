#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/key_codes.hpp"

// Turns the bytes a terminal (or a pipe) sends into KeyCodes. No I/O: bytes
// and the time they arrived go in, keystrokes come out, so a key split over
// several reads decodes the same as one read in a single piece.
struct KeyDecoder;

// Milliseconds after a lone ESC before it counts as the Escape key.
inline constexpr std::int64_t ESCAPE_WAIT_MS = 50;
// How long after an Escape a "[" or "O" is still taken as the start of a
// sequence that a slow link delivered late.
inline constexpr std::int64_t LATE_SEQUENCE_MS = 1000;

void decoder_reset(KeyDecoder& decoder, bool utf8);
void decoder_feed(KeyDecoder& decoder, std::uint8_t byte, std::int64_t now_ms);
// The next finished keystroke, oldest first.
std::optional<KeyCode> decoder_next(KeyDecoder& decoder);
// When decoder_expire must run if no further byte arrives before then.
std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder);
void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms);
// The input has ended: whatever is unfinished becomes a keystroke.
void decoder_finish(KeyDecoder& decoder);
