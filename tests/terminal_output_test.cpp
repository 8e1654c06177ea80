#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/posix/signal_reactions.hpp"
#include "console/posix/signals.hpp"
#include "console/posix/terminal.hpp"
#include "form/draw_pen_form.hpp"
#include "form/edit_pen_fields.hpp"

namespace {

// The console drawing into a pipe, so that the bytes a terminal would get
// can be counted.
class DrawnBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        posix_terminal_start(console_state(), {-1, fds_[1], true, false});
    }
    void TearDown() override
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    // What the terminal receives for everything done since the last call,
    // once the cursor is put where the model has it.
    std::string sent()
    {
        output_cursor(posix_terminal_output(), console_state().model);
        output_flush(posix_terminal_output());
        std::string bytes(65536, '\0');
        const ssize_t n = read(fds_[0], bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    int fds_[2] = {-1, -1};
};

}  // namespace

struct Drawing {
    const char* name;
    bool colors;
    std::size_t form_most;
};

void PrintTo(const Drawing& d, std::ostream* out)
{
    *out << d.name;
}

class DrawnBytesBudget : public DrawnBytes, public ::testing::WithParamInterface<Drawing> {};

// The bars are drawn with the form: the keys cost what they cost without.
TEST_P(DrawnBytesBudget, FormAndKeysCostNoMoreThanTheirBudget)
{
    posix_terminal_output().colors = GetParam().colors;
    draw_pen_form();
    EditPosition position;
    set_cursor(position.row, position.column);
    EXPECT_LE(sent().size(), GetParam().form_most) << "the whole form";
    const struct {
        KeyCode key;
        std::size_t most;
        const char* what;
    } keys[] = {
        {KeyCode{'1'}, 1, "a digit"}, {KeyCode{'2'}, 7, "a digit that moves to the next field"},
        {KEY_DOWN, 4, "Down"},        {KEY_UP, 4, "Up"},
        {KEY_RIGHT, 4, "Right"},      {KEY_BACKSPACE, 3, "Backspace"},
        {KEY_LEFT, 4, "Left"},        {KEY_F1, 0, "a key that does nothing"},
    };
    for (const auto& k : keys) {
        edit_step(position, k.key);
        EXPECT_LE(sent().size(), k.most) << k.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Colors, DrawnBytesBudget,
                         ::testing::Values(Drawing{"Plain", false, 1200}, Drawing{"Colored", true, 1400}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each bar is its colour's SGR, the 18 dashes, and a reset before anything
// else; no other colour is sent.
TEST_F(DrawnBytes, EachBarIsSentInItsColourAndEndsInAReset)
{
    posix_terminal_output().colors = true;
    draw_pen_form();
    const std::string bytes = sent();
    const char* const sgr[] = {"40;97",  "44;97",  "42;30",  "46;30",  "41;97",  "45;97",  "43;30",  "47;30",
                               "100;97", "104;97", "102;30", "106;30", "101;30", "105;30", "103;30", "107;30"};
    for (const char* colour : sgr) {
        const std::string bar = std::string("\x1b[") + colour + "m" + std::string(18, '-') + "\x1b[m";
        EXPECT_NE(bytes.find(bar), std::string::npos) << colour;
    }
    std::size_t sgr_count = 0;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && bytes[end] == 'm')
            ++sgr_count;
    }
    EXPECT_EQ(sgr_count, 1 + 2 * std::size(sgr)) << "one reset before the clear, then a colour and a reset a bar";
}

// A move to the right may rewrite the cells it passes, but never a bar's
// coloured cells, which would come out in the default colours; and leaving a
// bar cell puts the default colours back before the move.
TEST_F(DrawnBytes, MovesNeverRewriteABarAndLeaveItsColourFirst)
{
    const struct {
        bool colors;
        int from;
        bool write_from;  // send the cell at `from` first, as a redraw does
        int to;
        const char* bytes;
    } moves[] = {
        {true, 7, false, 10, "\x1b[3C"},
        {false, 7, false, 10, " --"},
        {true, 25, true, 28, "\x1b[40;97m-\x1b[m  "},
        {false, 25, true, 28, "-  "},
    };
    for (const auto& m : moves) {
        posix_terminal_output().colors = m.colors;
        draw_pen_form();
        set_cursor(6, m.from);
        sent();
        if (m.write_from)
            output_cell(posix_terminal_output(), console_state().model, 6, m.from);
        set_cursor(6, m.to);
        EXPECT_EQ(sent(), m.bytes) << "colours " << m.colors << ", from column " << m.from << " to " << m.to;
    }
}

// A terminal left in application keypad mode sends some keypad arrows as
// digit codes; the first draw and every redraw ask for numeric mode.
TEST_F(DrawnBytes, FirstDrawAndTheRedrawAfterAResumeSetTheKeypadNumeric)
{
    draw_pen_form();
    const std::string first = sent();
    EXPECT_EQ(first.find("\x1b>"), first.find("\x1b[2J") - 2) << "numeric keypad just before the clear";
    put_cell_char('7');
    EXPECT_EQ(sent().find("\x1b>"), std::string::npos) << "a key does not ask again";
    react_to_signal(posix_terminal_output(), console_state().model, SignalEvent::RESUMED);
    const std::string redraw = sent();
    EXPECT_NE(redraw.find("\x1b>"), std::string::npos);
    EXPECT_NE(redraw.find('7'), std::string::npos) << "the redraw shows the screen as it was";
}
