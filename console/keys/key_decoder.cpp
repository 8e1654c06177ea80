/*
 * Decodes terminal input one byte at a time with a state machine whose whole memory is the
 * KeyDecoder. decoder_feed first settles an overdue Escape, then passes the byte to the handler of
 * the current state; finished keys go into a small ring that decoder_next empties. A sequence that
 * names no known key still ends as one KEY_UNMAPPED, so its bytes do not turn up as typed
 * characters. Callers should take the keys between feeds, and use decoder_deadline and
 * decoder_expire to learn of a lone Escape.
 */
#include "console/keys/key_decoder.hpp"

#include "console/screen/cp437.hpp"

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::uint16_t PARAM_LIMIT = 9999;

// A key as it comes plain, with Ctrl (modifier 5) and with Alt (modifier 3).
struct KeyForms {
    KeyCode plain;
    KeyCode ctrl;
    KeyCode alt;
};

// The unmapped plain form is also how ss3_key sees that letter_key found nothing.
constexpr KeyForms NO_KEY = {KEY_UNMAPPED, KEY_UNMAPPED, KEY_UNMAPPED};

KeyCode code(unsigned value)
{
    return static_cast<KeyCode>(value);
}

KeyForms plain_only(KeyCode key)
{
    return {key, KEY_UNMAPPED, KEY_UNMAPPED};
}

// The index runs from 0 to 9: KEY_F1 + 9 is 0xAD, KEY_F10. A larger one would run into the Alt
// codes.
KeyForms function_key(unsigned index)
{
    return {code(KEY_F1 + index), KEY_UNMAPPED, code(KEY_ALT_F1 + index)};
}

void emit(KeyDecoder& d, KeyCode key)
{
    // A full ring drops the new key and keeps the older ones. One fed byte adds at most three: ESC
    // ESC followed by Enter gives Escape, Escape, Enter.
    if (d.queue_count == KEY_QUEUE_SIZE) {
        return;
    }
    d.queue[(d.queue_head + d.queue_count) % KEY_QUEUE_SIZE] = key;
    ++d.queue_count;
}

// Modifier 1 is none; xterm adds 1 for Shift, 2 for Alt and 4 for Ctrl, and
// only the plain, Ctrl and Alt forms name keys here.
KeyCode pick_form(const KeyDecoder& d, const KeyForms& forms, unsigned modifier)
{
    // An empty parameter is stored as 0 and counts as no modifier. Here d.alt means that an extra
    // ESC came before the sequence.
    if (modifier == 0 || modifier == 1) {
        return d.alt ? forms.alt : forms.plain;
    }
    // An extra ESC together with a modifier parameter names no key.
    if (d.alt) {
        return KEY_UNMAPPED;
    }
    if (modifier == 5) {
        return forms.ctrl;
    }
    if (modifier == 3) {
        return forms.alt;
    }
    return KEY_UNMAPPED;
}

// Finals shared by ESC [ and ESC O: cursor keys, Home, End, F1-F4.
KeyForms letter_key(std::uint8_t final_byte)
{
    switch (final_byte) {
    case 'A': return plain_only(KEY_UP);
    case 'B': return plain_only(KEY_DOWN);
    case 'C': return {KEY_RIGHT, KEY_CTL_ARROW_RIGHT, KEY_UNMAPPED};
    case 'D': return {KEY_LEFT, KEY_CTL_ARROW_LEFT, KEY_UNMAPPED};
    case 'H': return {KEY_HOME, KEY_CTL_HOME, KEY_UNMAPPED};
    case 'F': return {KEY_END, KEY_CTL_END, KEY_UNMAPPED};
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(final_byte - 'P');
    default: return NO_KEY;
    }
}

// ESC O only: the application keypad (tmux and screen pass it on) and
// rxvt's Ctrl+arrows.
KeyForms ss3_only_key(std::uint8_t final_byte)
{
    if (final_byte >= 'p' && final_byte <= 'y') {
        // For example, 'w' is seven past 'p' and gives '7'.
        return plain_only(code('0' + (final_byte - 'p')));
    }
    switch (final_byte) {
    case 'M': return plain_only(KEY_ENTER);
    case 'X': return plain_only(code('='));
    case 'j': return plain_only(code('*'));
    case 'k': return plain_only(code('+'));
    case 'l': return plain_only(code(','));
    case 'm': return plain_only(code('-'));
    case 'n': return plain_only(code('.'));
    case 'o': return plain_only(code('/'));
    case 'c': return plain_only(KEY_CTL_ARROW_RIGHT);
    case 'd': return plain_only(KEY_CTL_ARROW_LEFT);
    default: return NO_KEY;
    }
}

// ESC [ number ~ (and rxvt's ^ for Ctrl).
KeyForms numbered_key(unsigned number)
{
    switch (number) {
    case 1:
    case 7: return {KEY_HOME, KEY_CTL_HOME, KEY_UNMAPPED};
    case 4:
    case 8: return {KEY_END, KEY_CTL_END, KEY_UNMAPPED};
    case 2: return plain_only(KEY_INSERT);
    case 3: return plain_only(KEY_DELETE);
    case 5: return {KEY_PAGE_UP, KEY_CTL_PAGE_UP, KEY_UNMAPPED};
    case 6: return {KEY_PAGE_DOWN, KEY_CTL_PAGE_DOWN, KEY_UNMAPPED};
    default: break;
    }
    // The numbers skip 16: 15 is index 4, F5, and 17 is index 5, F6.
    if (number >= 11 && number <= 15) {
        return function_key(number - 11);
    }
    if (number >= 17 && number <= 21) {
        return function_key(number - 17 + 5);
    }
    return NO_KEY;
}

// The modifier of a letter-final sequence: ESC [ 1 ; m X, or none. A first
// parameter other than 1 names no key.
std::optional<unsigned> letter_modifier(const KeyDecoder& d)
{
    if (d.param_count == 0) {
        return 1;
    }
    // 0 passes as well as 1, since a first parameter left empty is stored as 0.
    if (d.params[0] > 1) {
        return std::nullopt;
    }
    return d.param_count == 2 ? d.params[1] : 1U;
}

KeyCode csi_key(const KeyDecoder& d, std::uint8_t final_byte)
{
    if (d.params_unusable || d.has_intermediate) {
        return KEY_UNMAPPED;
    }
    if (final_byte == '~' || final_byte == '^') {
        if (d.param_count == 0) {
            return KEY_UNMAPPED;
        }
        // ESC [ 5 ; 5 ~ looks up Page Up, and its modifier 5 picks KEY_CTL_PAGE_UP; ESC [ 5 ^ gets
        // there with the Ctrl form implied.
        const KeyForms forms = numbered_key(d.params[0]);
        if (final_byte == '^') {
            return d.param_count == 1 ? pick_form(d, forms, 5) : KEY_UNMAPPED;
        }
        return pick_form(d, forms, d.param_count == 2 ? d.params[1] : 1U);
    }
    const auto modifier = letter_modifier(d);
    if (!modifier) {
        return KEY_UNMAPPED;
    }
    // ESC [ 1 ; 5 C has modifier 5 and final C, so it gives KEY_CTL_ARROW_RIGHT.
    return pick_form(d, letter_key(final_byte), *modifier);
}

KeyCode ss3_key(const KeyDecoder& d, std::uint8_t final_byte)
{
    if (d.params_unusable) {
        return KEY_UNMAPPED;
    }
    // The two tables share no final byte, so the order of the lookups does not change the result.
    KeyForms forms = letter_key(final_byte);
    if (forms.plain == KEY_UNMAPPED) {
        forms = ss3_only_key(final_byte);
    }
    // Older terminals put the modifier alone after ESC O (ESC O 2 P).
    unsigned modifier = 1;
    // A lone parameter is the modifier here, whereas in letter_modifier it is not: ESC O 5 C is
    // Ctrl+Right.
    if (d.param_count == 1) {
        modifier = d.params[0];
    } else if (d.param_count == 2) {
        if (d.params[0] > 1) {
            return KEY_UNMAPPED;
        }
        modifier = d.params[1];
    }
    return pick_form(d, forms, modifier);
}

void start_sequence(KeyDecoder& d, DecoderState state, bool alt)
{
    d.state = state;
    d.alt = alt;
    // The decoder keeps these fields between keys, so what the last sequence left must be cleared.
    d.params = {};
    d.param_count = 0;
    d.params_unusable = false;
    d.has_intermediate = false;
}

void add_param_byte(KeyDecoder& d, std::uint8_t byte)
{
    // Of the bytes passed in, 0x30 to 0x3F, only digits and ";" are understood. One of the others,
    // or a parameter after an intermediate byte, spoils the sequence.
    if (d.has_intermediate || (byte > '9' && byte != ';')) {
        d.params_unusable = true;
    }
    // A spoiled sequence is still read up to its final byte, which then gives KEY_UNMAPPED.
    if (d.params_unusable) {
        return;
    }
    // The first byte opens the first parameter even when it is ";". So ESC [ ; 5 C holds 0 and 5,
    // and still reads as Ctrl+Right.
    if (d.param_count == 0) {
        d.param_count = 1;
    }
    if (byte == ';') {
        if (d.param_count == d.params.size()) {
            d.params_unusable = true;
        } else {
            ++d.param_count;
        }
        return;
    }
    std::uint16_t& value = d.params[d.param_count - 1];
    const unsigned next = value * 10U + (byte - '0');
    // Held at the limit, because a 16-bit value would wrap: 65541 would become 5 and pass for Page
    // Up.
    value = static_cast<std::uint16_t>(next > PARAM_LIMIT ? PARAM_LIMIT : next);
}

bool ends_sequence_early(std::uint8_t byte)
{
    // Bytes from 0x80 up cut a sequence short too, so a UTF-8 character that follows a broken one
    // is not lost.
    return byte < 0x20 || byte >= DEL;
}

void start_utf8(KeyDecoder& d, std::uint8_t byte, bool alt)
{
    // Lead bytes that can only start a bad character, such as 0xC0 or 0xF5, are let in here and
    // refused by utf8_key. Their continuation bytes are then swallowed with them as one key.
    if (byte >= 0xC0 && byte <= 0xDF) {
        d.utf8_length = 2;
        d.utf8_value = byte & 0x1FU;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        d.utf8_length = 3;
        d.utf8_value = byte & 0x0FU;
    } else if (byte >= 0xF0 && byte <= 0xF7) {
        d.utf8_length = 4;
        d.utf8_value = byte & 0x07U;
    } else {
        // A stray continuation byte or one that never starts a character.
        emit(d, KEY_UNMAPPED);
        d.state = DecoderState::GROUND;
        return;
    }
    d.utf8_missing = static_cast<std::uint8_t>(d.utf8_length - 1);
    // An Alt character is read to its end before it is reported as unmapped, so its later bytes do
    // not count as keys of their own.
    d.alt = alt;
    d.state = DecoderState::UTF8;
}

KeyCode utf8_key(const KeyDecoder& d)
{
    const char32_t cp = d.utf8_value;
    // The smallest code point that needs each length, indexed by length; entries 0 and 1 only fill
    // the gap. C0 AF decodes to 0x2F, below 0x80, and is refused as overlong.
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (d.alt || cp < SHORTEST[d.utf8_length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return KEY_UNMAPPED;
    }
    const auto cp437 = unicode_to_cp437_upper(cp);
    return cp437 ? code(*cp437) : KEY_UNMAPPED;
}

void decode_ground(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms, bool late)
{
    // The Escape was already reported, so only the rest of the sequence is decoded, without Alt.
    if (late && (byte == '[' || byte == 'O')) {
        start_sequence(d, byte == '[' ? DecoderState::CSI : DecoderState::SS3, false);
        return;
    }
    // Nothing is emitted yet: the ESC may be a key or the start of a sequence, and the next byte
    // or the deadline decides.
    if (byte == ESC) {
        d.state = DecoderState::ESCAPE;
        d.escape_ms = now_ms;
        return;
    }
    // Without utf8 a high byte falls through to the switch and becomes the key code itself.
    if (byte >= 0x80 && d.utf8) {
        start_utf8(d, byte, false);
        return;
    }
    switch (byte) {
    case 0x00: emit(d, KEY_UNMAPPED); break;
    case DEL: emit(d, KEY_BACKSPACE); break;
    // A carriage return already has the value of KEY_ENTER and takes the default branch, so both
    // line endings give Enter.
    case '\n': emit(d, KEY_ENTER); break;
    default: emit(d, code(byte)); break;
    }
}

// The unfinished key becomes one ignored keystroke and the byte that cut it
// short starts afresh.
void abort_key(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    emit(d, KEY_UNMAPPED);
    d.state = DecoderState::GROUND;
    // Decoded as a first byte, so an ESC that breaks off one sequence can open the next.
    decode_ground(d, byte, now_ms, false);
}

void decode_after_escape(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    if (byte == '[' || byte == 'O') {
        start_sequence(d, byte == '[' ? DecoderState::CSI : DecoderState::SS3, false);
    } else if (byte == ESC) {
        // The wait starts again from the second ESC.
        d.state = DecoderState::ESCAPE_ESCAPE;
        d.escape_ms = now_ms;
    } else if (byte < 0x20 || byte == DEL) {
        // Escape pressed just before Enter or Backspace: both keys count.
        emit(d, KEY_ESCAPE);
        d.state = DecoderState::GROUND;
        decode_ground(d, byte, now_ms, false);
    } else if (byte >= 0x80 && d.utf8) {
        start_utf8(d, byte, true);
    } else {
        emit(d, KEY_UNMAPPED);  // Alt with a character
        d.state = DecoderState::GROUND;
    }
}

void finish_key(KeyDecoder& d, KeyCode key)
{
    emit(d, key);
    d.state = DecoderState::GROUND;
}

void decode_after_two_escapes(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    // ESC ESC [ 1 1 ~ is Alt+F1: the extra ESC sets alt, and pick_form takes the Alt form.
    if (byte == '[' || byte == 'O') {
        start_sequence(d, byte == '[' ? DecoderState::CSI : DecoderState::SS3, true);
        return;
    }
    // The first ESC was the Escape key; the second one starts over.
    emit(d, KEY_ESCAPE);
    // The state is set back first because decode_after_escape does not set it on every path. With
    // a third ESC, one Escape is reported and two stay pending.
    d.state = DecoderState::ESCAPE;
    decode_after_escape(d, byte, now_ms);
}

// What ESC [ and ESC O have in common: a control byte cuts the key short,
// parameter bytes are gathered, and any other byte ends the sequence.
void decode_sequence_byte(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms,
                          KeyCode (*final_key)(const KeyDecoder&, std::uint8_t))
{
    if (ends_sequence_early(byte)) {
        abort_key(d, byte, now_ms);
    } else if (byte >= 0x30 && byte <= 0x3F) {
        add_param_byte(d, byte);
    } else {
        finish_key(d, final_key(d, byte));
    }
}

void decode_csi(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    // Only a "[" straight after ESC [ opens the Linux console's F1 to F5; later it would be an
    // ordinary final byte.
    if (byte == '[' && d.param_count == 0 && !d.params_unusable && !d.has_intermediate) {
        d.state = DecoderState::LINUX_FUNCTION;
    } else if (byte == '$') {
        // rxvt ends its Shift forms in "$"; none names a key here.
        finish_key(d, KEY_UNMAPPED);
    } else if (byte >= 0x20 && byte < 0x30) {
        // Only noted, not ended: the final byte is still to come, and csi_key then refuses the
        // key.
        d.has_intermediate = true;
    } else {
        decode_sequence_byte(d, byte, now_ms, csi_key);
    }
}

void decode_ss3(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    decode_sequence_byte(d, byte, now_ms, ss3_key);
}

void decode_linux_function(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    if (ends_sequence_early(byte)) {
        abort_key(d, byte, now_ms);
        return;
    }
    const bool named = byte >= 'A' && byte <= 'E';
    // ESC [ [ A is F1 and E is F5. pick_form still heeds an extra ESC before the sequence, which
    // makes it Alt+F1.
    finish_key(d, named ? pick_form(d, function_key(byte - 'A'), 1) : KEY_UNMAPPED);
}

void decode_utf8(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms)
{
    if (byte < 0x80 || byte > 0xBF) {
        abort_key(d, byte, now_ms);
        return;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 is 0xE9.
    d.utf8_value = (d.utf8_value << 6) | (byte & 0x3FU);
    if (--d.utf8_missing == 0) {
        finish_key(d, utf8_key(d));
    }
}

void decode_byte(KeyDecoder& d, std::uint8_t byte, std::int64_t now_ms, bool late)
{
    switch (d.state) {
    case DecoderState::GROUND: decode_ground(d, byte, now_ms, late); return;
    case DecoderState::ESCAPE: decode_after_escape(d, byte, now_ms); return;
    case DecoderState::ESCAPE_ESCAPE: decode_after_two_escapes(d, byte, now_ms); return;
    case DecoderState::CSI: decode_csi(d, byte, now_ms); return;
    case DecoderState::SS3: decode_ss3(d, byte, now_ms); return;
    case DecoderState::LINUX_FUNCTION: decode_linux_function(d, byte, now_ms); return;
    case DecoderState::UTF8: decode_utf8(d, byte, now_ms); return;
    }
}

}  // namespace

void decoder_reset(KeyDecoder& decoder, bool utf8)
{
    decoder = KeyDecoder{};
    decoder.utf8 = utf8;
}

void decoder_feed(KeyDecoder& decoder, std::uint8_t byte, std::int64_t now_ms)
{
    // A caller that was late to call decoder_expire still gets the Escape.
    decoder_expire(decoder, now_ms);
    // If ESC came at 0 ms and expired, a "[" at 300 ms still opens a sequence, so a following "A"
    // gives Up after the Escape already reported.
    const bool late = decoder.late_sequence_open && now_ms - decoder.late_escape_ms < LATE_SEQUENCE_MS;
    // Only the first byte after the Escape gets this chance; a "[" typed later is a plain
    // character.
    decoder.late_sequence_open = false;
    decode_byte(decoder, byte, now_ms, late);
}

std::optional<KeyCode> decoder_next(KeyDecoder& decoder)
{
    if (decoder.queue_count == 0) {
        return std::nullopt;
    }
    const KeyCode key = decoder.queue[decoder.queue_head];
    decoder.queue_head = static_cast<std::uint8_t>((decoder.queue_head + 1) % KEY_QUEUE_SIZE);
    --decoder.queue_count;
    return key;
}

std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder)
{
    // Only a pending ESC has a time limit. Other unfinished keys wait for a byte or for
    // decoder_finish.
    if (decoder.state == DecoderState::ESCAPE || decoder.state == DecoderState::ESCAPE_ESCAPE) {
        return decoder.escape_ms + ESCAPE_WAIT_MS;
    }
    return std::nullopt;
}

void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms)
{
    const auto deadline = decoder_deadline(decoder);
    if (!deadline || now_ms < *deadline) {
        return;
    }
    // Both ESC bytes were keystrokes, so each is reported.
    if (decoder.state == DecoderState::ESCAPE_ESCAPE) {
        emit(decoder, KEY_ESCAPE);
    }
    emit(decoder, KEY_ESCAPE);
    decoder.state = DecoderState::GROUND;
    decoder.late_sequence_open = true;
    // The late window runs from the arrival of the last ESC, not from the moment it expired.
    decoder.late_escape_ms = decoder.escape_ms;
}

void decoder_finish(KeyDecoder& decoder)
{
    switch (decoder.state) {
    case DecoderState::GROUND: break;
    case DecoderState::ESCAPE_ESCAPE:
        emit(decoder, KEY_ESCAPE);
        emit(decoder, KEY_ESCAPE);
        break;
    case DecoderState::ESCAPE: emit(decoder, KEY_ESCAPE); break;
    case DecoderState::CSI:
    case DecoderState::SS3:
    case DecoderState::LINUX_FUNCTION:
    // A sequence or character cut off by the end counts as one ignored key.
    case DecoderState::UTF8: emit(decoder, KEY_UNMAPPED); break;
    }
    // Back to the ground state, so that a second call emits nothing more.
    decoder.state = DecoderState::GROUND;
    decoder.late_sequence_open = false;
}
