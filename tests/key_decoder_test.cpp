/*
 * Checks how terminal input bytes become key codes, with time passed in as plain numbers so that
 * no test sleeps. A decoder is reset, fed bytes with time stamps and then drained; decoder_finish
 * resolves what is still incomplete when the input ends. The table of byte strings runs twice, in
 * one read and byte by byte, and must give the same keys both ways. Loops over final bytes then
 * check that a sequence is one keystroke and cannot be mistaken for typing, and the last tests
 * cover the wait after ESC, the reset and the full queue.
 */
#include "console/keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Empties the queue, so a second call returns only keys decoded since the first. The loop ends on
// an empty optional, not on a key of value 0.
std::vector<int> drain(KeyDecoder& decoder)
{
    std::vector<int> keys;
    while (const auto key = decoder_next(decoder)) {
        keys.push_back(*key);
    }
    return keys;
}

// All bytes get the same time stamp, so no wait can run out between them. The cast keeps bytes
// from 0x80 up positive where char is signed: 0x82 must not arrive as a negative number.
void feed(KeyDecoder& decoder, const std::string& bytes, std::int64_t now_ms)
{
    for (const char byte : bytes) {
        decoder_feed(decoder, static_cast<std::uint8_t>(byte), now_ms);
    }
}

// The whole input in one read at one time stamp, keys collected at the end.
std::vector<int> decode_in_one_read(const std::string& bytes, bool utf8)
{
    KeyDecoder decoder;
    decoder_reset(decoder, utf8);
    feed(decoder, bytes, 0);
    // Without this call a trailing "\033[15" or a lone ESC would stay pending and give no key.
    decoder_finish(decoder);
    return drain(decoder);
}

// One read per byte, a few milliseconds apart, as a slow link delivers them.
std::vector<int> decode_byte_by_byte(const std::string& bytes, bool utf8)
{
    KeyDecoder decoder;
    decoder_reset(decoder, utf8);
    std::vector<int> keys;
    std::int64_t now_ms = 0;
    for (const char byte : bytes) {
        // A fifth of the wait lies between bytes, so the byte after an ESC comes before its
        // deadline and "\033[A" stays one key. A gap as long as the wait would split it into
        // Escape, '[' and 'A'.
        now_ms += ESCAPE_WAIT_MS / 5;
        // The deadline is looked at before the new byte is fed, the order in which a polling
        // caller meets the two events.
        if (const auto deadline = decoder_deadline(decoder); deadline && *deadline <= now_ms) {
            decoder_expire(decoder, now_ms);
        }
        decoder_feed(decoder, static_cast<std::uint8_t>(byte), now_ms);
        // Draining after each byte shows that taking keys out in the middle of a sequence does not
        // disturb the part already read.
        for (const int key : drain(decoder)) {
            keys.push_back(key);
        }
    }
    decoder_finish(decoder);
    for (const int key : drain(decoder)) {
        keys.push_back(key);
    }
    return keys;
}

// One row of the table. The name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores. The bytes are a std::string because some rows contain a NUL,
// which needs the s suffix on the literal to survive.
struct KeyCase {
    std::string name;
    std::string bytes;
    std::vector<int> keys;
    bool utf8 = false;
};

// googletest prints a failing parameter with this operator; the name is easier to read than a dump
// of the members.
std::ostream& operator<<(std::ostream& out, const KeyCase& c)
{
    return out << c.name;
}

// A keystroke that was recognised as a unit but has no code. It still takes a place in the result,
// so the rows also count keystrokes.
constexpr int UNM = KEY_UNMAPPED;

// Function keys count from 1 and their codes are consecutive: f_key(5) is KEY_F1 + 4.
int f_key(int n)
{
    return KEY_F1 + n - 1;
}

// Same numbering as f_key, from the first Alt code on.
int alt_f_key(int n)
{
    return KEY_ALT_F1 + n - 1;
}

// Rows are grouped by the terminal that sends the bytes, then by damaged input and UTF-8. A
// sequence cut short gives one UNM and the byte that cut it keeps its meaning: "\033[1\r" is UNM,
// then Enter. With utf8 set, a character is turned into its code page 437 code, so C3 A9 (é) gives
// 0x82; without it the two bytes pass through as 0xC3 and 0xA9. Some literals are split because a
// hex escape takes in all hex digits that follow: "\x9bA" would be one escape. An octal escape
// stops after three digits, so "\0331" is ESC and '1'.
const KeyCase KEY_CASES[] = {
    {"digits", "0123456789", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
    {"del_and_ctrl_h_are_backspace", "\x7f\b", {KEY_BACKSPACE, KEY_BACKSPACE}},
    {"cr_and_lf_are_enter", "\r\n", {KEY_ENTER, KEY_ENTER}},
    {"nul_is_unmapped", "\0"s, {UNM}},
    {"control_keys_are_their_codes",
     "\x13\x11\x03\x1c\x1d\x1e\x1f\t",
     {0x13, 0x11, 0x03, 0x1C, 0x1D, 0x1E, 0x1F, 0x09}},
    {"high_bytes_without_utf8",
     "\x82\x9b"
     "A\xc3\xa9\xff",
     {0x82, 0x9B, 'A', 0xC3, 0xA9, 0xFF}},

    {"xterm_arrows", "\033[A\033[B\033[C\033[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
    {"xterm_application_arrows", "\033OA\033OB\033OC\033OD", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
    {"xterm_arrows_with_explicit_no_modifier", "\033[1A\033[1;1B\033[;1C", {KEY_UP, KEY_DOWN, KEY_RIGHT}},
    {"xterm_modified_arrows_do_not_move",
     "\033[1;2A\033[1;3B\033[1;5A\033[1;5B\033[1;2C\033[1;3D\033[1;6D\033[2A",
     {UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM}},
    {"xterm_ctrl_left_right", "\033[1;5C\033[1;5D", {KEY_CTL_ARROW_RIGHT, KEY_CTL_ARROW_LEFT}},
    {"xterm_editing_keys",
     "\033[2~\033[3~\033[5~\033[6~\033[H\033[F\033OH\033OF",
     {KEY_INSERT, KEY_DELETE, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME, KEY_END, KEY_HOME, KEY_END}},
    {"xterm_ctrl_editing_keys",
     "\033[5;5~\033[6;5~\033[1;5H\033[1;5F",
     {KEY_CTL_PAGE_UP, KEY_CTL_PAGE_DOWN, KEY_CTL_HOME, KEY_CTL_END}},
    {"xterm_function_keys",
     "\033OP\033OQ\033OR\033OS\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
     {f_key(1), f_key(2), f_key(3), f_key(4), f_key(5), f_key(6), f_key(7), f_key(8), f_key(9), f_key(10)}},
    {"xterm_alt_function_keys",
     "\033[1;3P\033[1;3S\033[15;3~\033[21;3~",
     {alt_f_key(1), alt_f_key(4), alt_f_key(5), alt_f_key(10)}},
    {"xterm_keys_without_a_code",
     "\033[23~\033[24~\033[1;2P\033[15;2~\033[15;5~\033[Z\033[2;3~\033[E\033[3;5~",
     {UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM}},
    {"function_key_never_types_its_number", "\033[15~7", {f_key(5), '7'}},
    {"replies_and_unknown_finals",
     "\033[99z\033[?1;2c\033[ q\033[>0;1;2c\033[24;80R\033[1;1;1A",
     {UNM, UNM, UNM, UNM, UNM, UNM}},
    {"huge_parameters", "\033[99999999999999~\033[1;99999999A1", {UNM, UNM, '1'}},

    {"vte_konsole_modified_ss3_keys",
     "\033O1;2P\033O2P\033O5R\033O3P\033O1;3Q",
     {UNM, UNM, UNM, alt_f_key(1), alt_f_key(2)}},
    {"vte_konsole_home_end", "\033[H\033[F\033[1;5H\033[1;2F", {KEY_HOME, KEY_END, KEY_CTL_HOME, UNM}},

    {"rxvt_home_end", "\033[7~\033[8~", {KEY_HOME, KEY_END}},
    {"rxvt_function_keys", "\033[11~\033[12~\033[13~\033[14~", {f_key(1), f_key(2), f_key(3), f_key(4)}},
    {"rxvt_ctrl_keys",
     "\033[5^\033[6^\033[7^\033[8^\033Oc\033Od",
     {KEY_CTL_PAGE_UP, KEY_CTL_PAGE_DOWN, KEY_CTL_HOME, KEY_CTL_END, KEY_CTL_ARROW_RIGHT, KEY_CTL_ARROW_LEFT}},
    {"rxvt_keys_without_a_code",
     "\033[2^\033[2$\033[2@\033[3$\033Oa\033Ob\033[a\033[b\033[c\033[d\033[11^\033[23$",
     {UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM, UNM}},
    {"rxvt_dollar_ends_the_sequence", "\033[2$5", {UNM, '5'}},
    {"rxvt_alt_keys",
     "\033\033[11~\033\033[A\033\033OP\033\033[7~\033\033Op",
     {alt_f_key(1), UNM, alt_f_key(1), UNM, UNM}},

    {"linux_console_function_keys",
     "\033[[A\033[[B\033[[C\033[[D\033[[E",
     {f_key(1), f_key(2), f_key(3), f_key(4), f_key(5)}},
    {"linux_console_editing_keys", "\033[1~\033[4~\033[2~\033[3~", {KEY_HOME, KEY_END, KEY_INSERT, KEY_DELETE}},
    {"linux_console_unknown_bracket_key", "\033[[Z1", {UNM, '1'}},

    {"tmux_application_keypad",
     "\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy\033OM",
     {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', KEY_ENTER}},
    // urxvt and st in application keypad mode send the keypad's arrows, Home,
    // End and 5 with NumLock off as the digit codes; they stay digits.
    {"urxvt_st_application_keypad_arrows",
     "\033Ox\033Or\033Ot\033Ov\033Ow\033Oq\033Ou",
     {'8', '2', '4', '6', '7', '1', '5'}},
    {"tmux_keypad_operators", "\033Ok\033Om\033Oj\033Oo\033On", {'+', '-', '*', '/', '.'}},

    {"kitty_csi_u_keys", "\033[97;5u\033[57399u\033[49u\033[13u\033[1;5:1A", {UNM, UNM, UNM, UNM, UNM}},

    {"alt_with_character", "\0331\033a\033 \033~\033\x82", {UNM, UNM, UNM, UNM, UNM}},
    {"escape_then_control_keeps_both",
     "\033\r\033\x7f\033\0"s,
     {KEY_ESCAPE, KEY_ENTER, KEY_ESCAPE, KEY_BACKSPACE, KEY_ESCAPE, UNM}},
    {"escape_escape_then_other_bytes",
     "\033\033x\033\033\x7f",
     {KEY_ESCAPE, UNM, KEY_ESCAPE, KEY_ESCAPE, KEY_BACKSPACE}},

    {"sequence_cut_by_control", "\033[1\r\033O\x03", {UNM, KEY_ENTER, UNM, 0x03}},
    {"sequence_cut_by_del", "\033[15\x7f", {UNM, KEY_BACKSPACE}},
    {"sequence_cut_by_escape", "\033[1\033[A\033[[\033OB", {UNM, KEY_UP, UNM, KEY_DOWN}},
    {"sequence_cut_by_high_byte", "\033[1\x82", {UNM, 0x82}},
    {"parameter_after_intermediate", "\033[ 1~2", {UNM, '2'}},

    {"input_ends_in_csi", "\033[15", {UNM}},
    {"input_ends_in_ss3", "\033O", {UNM}},
    {"input_ends_in_linux_key", "\033[[", {UNM}},
    {"input_ends_after_escape", "\033", {KEY_ESCAPE}},
    {"input_ends_after_two_escapes", "\033\033", {KEY_ESCAPE, KEY_ESCAPE}},

    {"utf8_upper_half",
     "\xc3\xa9\xc3\xa2\xc3\xa4\xc3\xa0\xe2\x95\x91\xc3\x9f\xc2\xa0",
     {0x82, 0x83, 0x84, 0x85, 0xBA, 0xE1, 0xFF},
     true},
    {"utf8_ascii", "1\r\x7f", {'1', KEY_ENTER, KEY_BACKSPACE}, true},
    {"utf8_without_a_code",
     "\xe2\x99\xaa\xe2\x96\xb2\xe2\x82\xac\xf0\x9f\x98\x80\xc2\x9b"
     "A",
     {UNM, UNM, UNM, UNM, UNM, 'A'},
     true},
    {"utf8_overlong_digits", "\xc0\xb1\xe0\x80\xb1\xf0\x80\x80\xb1", {UNM, UNM, UNM}, true},
    {"utf8_invalid_bytes",
     "\xa9\xff\xf8\xed\xa0\x80\xf4\x90\x80\x80\x9b"
     "A",
     {UNM, UNM, UNM, UNM, UNM, UNM, 'A'},
     true},
    {"utf8_cut_by_ascii",
     "\xe2\x95"
     "1\xc3\033[A\xc3\xc3\xa9",
     {UNM, '1', UNM, KEY_UP, UNM, 0x82},
     true},
    {"utf8_input_ends_inside_character", "\xe2\x95", {UNM}, true},
    {"utf8_alt_character",
     "\033\xc3\xa9\033\xc3"
     "1\033\xa9",
     {UNM, UNM, '1', UNM},
     true},
    {"utf8_sequence_cut_by_character", "\033[1\xc3\xa9", {UNM, 0x82}, true},
};

// Holds no state; the two helpers make a new decoder for each row, so rows cannot influence one
// another.
class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesInOneRead)
{
    EXPECT_EQ(decode_in_one_read(GetParam().bytes, GetParam().utf8), GetParam().keys);
}

// Expects the same keys as the single read: where the input is divided into reads must not matter
// as long as the gaps stay below the wait.
TEST_P(KeyTable, DecodesByteByByte)
{
    EXPECT_EQ(decode_byte_by_byte(GetParam().bytes, GetParam().utf8), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyTable, testing::ValuesIn(KEY_CASES),
                         [](const testing::TestParamInfo<KeyCase>& param_info) { return param_info.param.name; });

// The keys that would change or move something in the form. The two range tests depend on the
// numeric order of the key constants, so renumbering those changes what is covered here. The
// Ctrl+arrow codes, Escape and '+' are not in the list.
bool editor_acts_on(int key)
{
    return (key >= '0' && key <= '9') || key == KEY_BACKSPACE || key == KEY_ENTER ||
           (key >= KEY_CTL_RIGHT && key <= KEY_CTL_DOWN) || (key >= KEY_UP && key <= KEY_RIGHT);
}

// Looks at the final byte alone; the caller must check the parameters too, since "\033[1;5A" ends
// like a plain arrow.
bool is_plain_arrow_final(int final_byte)
{
    return final_byte >= 'A' && final_byte <= 'D';
}

// 'p' to 'y' are the digits 0 to 9 and 'M' is Enter. The keypad operators are left out because the
// editor does not act on them.
bool is_keypad_final(int final_byte)
{
    return (final_byte >= 'p' && final_byte <= 'y') || final_byte == 'M';
}

// Every well-formed sequence, known or not, is exactly one keystroke, and
// only the plain arrows and the keypad digits and Enter reach the editor.
TEST(KeyDecoder, EverySequenceIsOneKeystroke)
{
    // Covers no parameter, an explicit "no modifier" (1;1), modifiers, a private marker ('?') and
    // an intermediate byte (the space in "1 ").
    const std::string csi_params[] = {"", "1", "1;1", "15", "1;2", "1;3", "1;5", "2", "97;5", "?1", "1 "};
    for (const auto& params : csi_params) {
        for (int final_byte = 0x40; final_byte <= 0x7E; ++final_byte) {
            // "\033[[" is the start of a Linux console function key and takes one more byte, so it
            // would swallow the 'x' added below.
            if (params.empty() && final_byte == '[') {
                continue;
            }
            // The 'x' shows where the sequence ended. If a byte leaked out there would be more
            // than two keys, and if too much was taken there would be fewer.
            const std::string bytes = "\033[" + params + static_cast<char>(final_byte) + "x";
            const auto keys = decode_in_one_read(bytes, false);
            // Has to be an ASSERT, as the next lines index both keys.
            ASSERT_EQ(keys.size(), 2U) << bytes;
            EXPECT_EQ(keys[1], 'x') << bytes;
            EXPECT_NE(keys[0], 0x7F) << bytes;
            const bool plain = params.empty() || params == "1" || params == "1;1";
            // The check goes one way: a key the editor acts on must come from a plain arrow. That
            // plain arrows do give arrow keys is left to the table.
            if (editor_acts_on(keys[0])) {
                EXPECT_TRUE(plain && is_plain_arrow_final(final_byte)) << bytes << " gave " << keys[0];
            }
        }
    }
    const std::string ss3_params[] = {"", "2", "1;2", "5"};
    for (const auto& params : ss3_params) {
        for (int final_byte = 0x20; final_byte <= 0x7E; ++final_byte) {
            // After "\033O" the bytes 0x30 to 0x3F are read as parameters, not as a final byte, so
            // the sequence would go on into the 'x'.
            if (final_byte >= 0x30 && final_byte <= 0x3F) {
                continue;
            }
            const std::string bytes = "\033O" + params + static_cast<char>(final_byte) + "x";
            const auto keys = decode_in_one_read(bytes, false);
            ASSERT_EQ(keys.size(), 2U) << bytes;
            EXPECT_EQ(keys[1], 'x') << bytes;
            EXPECT_NE(keys[0], 0x7F) << bytes;
            if (editor_acts_on(keys[0])) {
                // Unlike the loop above, even a single parameter rules out an editor key here:
                // "\033O2A" must not move the cursor.
                EXPECT_TRUE(params.empty() && (is_plain_arrow_final(final_byte) || is_keypad_final(final_byte)))
                    << bytes << " gave " << keys[0];
            }
        }
    }
}

TEST(KeyDecoder, AltWithAnyCharacterIsOneIgnoredKeystroke)
{
    for (int byte = 0x20; byte <= 0x7E; ++byte) {
        // These two begin longer sequences after ESC and would take the 'x' with them.
        if (byte == '[' || byte == 'O') {
            continue;
        }
        const std::string bytes = "\033"s + static_cast<char>(byte) + "x";
        // The parentheses around the vector keep the comma inside its braces from being read as a
        // separator of macro arguments.
        EXPECT_EQ(decode_in_one_read(bytes, false), (std::vector<int>{UNM, 'x'})) << "ESC " << byte;
    }
}

TEST(KeyDecoder, BracketWithinTheWaitStartsASequence)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    decoder_feed(decoder, 0x1B, 1000);
    // The deadline is the time of the ESC plus the wait. The times 1049 and 1050 in these tests
    // are the last millisecond before it and the deadline itself.
    EXPECT_EQ(decoder_deadline(decoder), std::optional<std::int64_t>(1000 + ESCAPE_WAIT_MS));
    decoder_feed(decoder, '[', 1049);
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt) << "only a lone ESC waits";
    // Long after the ESC, but with '[' read there is nothing to expire; the half-read sequence
    // must survive until 'A' completes it.
    decoder_expire(decoder, 5000);
    decoder_feed(decoder, 'A', 5000);
    EXPECT_EQ(drain(decoder), (std::vector<int>{KEY_UP}));
}

TEST(KeyDecoder, LoneEscapeExpiresAtTheDeadline)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    decoder_feed(decoder, 0x1B, 1000);
    // One millisecond early gives nothing; the deadline itself, 1050, already counts as expired.
    decoder_expire(decoder, 1049);
    EXPECT_EQ(drain(decoder), std::vector<int>{});
    decoder_expire(decoder, 1050);
    EXPECT_EQ(drain(decoder), (std::vector<int>{KEY_ESCAPE}));
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
}

TEST(KeyDecoder, TwoEscapesExpireTogether)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    decoder_feed(decoder, 0x1B, 0);
    decoder_feed(decoder, 0x1B, 10);
    // The second ESC restarts the wait, so the deadline is counted from 10, not from 0.
    EXPECT_EQ(decoder_deadline(decoder), std::optional<std::int64_t>(10 + ESCAPE_WAIT_MS));
    decoder_expire(decoder, 10 + ESCAPE_WAIT_MS);
    EXPECT_EQ(drain(decoder), (std::vector<int>{KEY_ESCAPE, KEY_ESCAPE}));
}

// Once Escape has been reported, the rest of its sequence may still arrive. Up to LATE_SEQUENCE_MS
// after the ESC byte, not after its expiry, it is still joined into one key; from that moment on
// its bytes are typed characters. In the last row 'x' comes first, so the '[' behind it no longer
// continues the ESC.
TEST(KeyDecoder, LateSequenceAfterAnExpiredEscape)
{
    struct Case {
        std::int64_t delay_ms;
        std::string rest;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {LATE_SEQUENCE_MS - 1, "[15~", {KEY_ESCAPE, f_key(5)}},
        {LATE_SEQUENCE_MS - 1, "OA", {KEY_ESCAPE, KEY_UP}},
        {LATE_SEQUENCE_MS, "[15~", {KEY_ESCAPE, '[', '1', '5', '~'}},
        {100, "x[A", {KEY_ESCAPE, 'x', '[', 'A'}},
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        decoder_reset(decoder, false);
        decoder_feed(decoder, 0x1B, 1000);
        // Reports the Escape before the rest is fed, which is why each expected list begins with
        // it.
        decoder_expire(decoder, 1000 + ESCAPE_WAIT_MS);
        feed(decoder, c.rest, 1000 + c.delay_ms);
        EXPECT_EQ(drain(decoder), c.keys) << c.rest << " after " << c.delay_ms << " ms";
    }
}

// A caller that polls late must still see Escape and then a key of its own.
TEST(KeyDecoder, ByteAfterAMissedDeadlineFollowsTheEscape)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    decoder_feed(decoder, 0x1B, 0);
    // No decoder_expire was called, so decoder_feed has to notice the passed deadline itself.
    // Otherwise ESC and '1' would merge into Alt+1, a single UNM.
    decoder_feed(decoder, '1', ESCAPE_WAIT_MS + 10);
    EXPECT_EQ(drain(decoder), (std::vector<int>{KEY_ESCAPE, '1'}));
}

TEST(KeyDecoder, ResetDropsPartialAndQueuedKeys)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    // Leaves two finished keys in the queue and a sequence half read, so the reset has both to
    // drop.
    feed(decoder, "12\033[1", 0);
    decoder_reset(decoder, true);
    EXPECT_EQ(decoder_next(decoder), std::nullopt);
    // If the half-read sequence had survived, the C3 would cut it and a UNM would come first. The
    // literal is split so that the '5' is not taken into the hex escape.
    feed(decoder,
         "\xc3\xa9"
         "5",
         0);
    decoder_finish(decoder);
    EXPECT_EQ(drain(decoder), (std::vector<int>{0x82, '5'}));
}

TEST(KeyDecoder, FullQueueKeepsTheOldestKeys)
{
    KeyDecoder decoder;
    decoder_reset(decoder, false);
    std::vector<int> expected;
    // Feeds four keys more than fit. The newest are dropped: had the oldest been overwritten, the
    // result would begin with '4' instead of '0'.
    for (std::size_t i = 0; i < KEY_QUEUE_SIZE + 4; ++i) {
        const char digit = static_cast<char>('0' + i % 10);
        decoder_feed(decoder, static_cast<std::uint8_t>(digit), 0);
        if (i < KEY_QUEUE_SIZE) {
            expected.push_back(digit);
        }
    }
    EXPECT_EQ(drain(decoder), expected);
    // A queue that was full must take keys again once it is drained.
    decoder_feed(decoder, '7', 0);
    EXPECT_EQ(drain(decoder), (std::vector<int>{'7'}));
}

}  // namespace
