#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/signals.hpp"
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
        console_attach(-1, fds_[1], true);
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
        output_cursor(console_state().output, console_state().model);
        output_flush(console_state().output);
        std::string bytes(65536, '\0');
        const ssize_t n = read(fds_[0], bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }

    int fds_[2] = {-1, -1};
};

}  // namespace

TEST_F(DrawnBytes, FormAndKeysCostNoMoreThanTheirBudget)
{
    draw_pen_form();
    EditPosition position;
    set_cursor(position.row, position.column);
    EXPECT_LE(sent().size(), 1200u) << "the whole form";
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

// A terminal left in application keypad mode sends some keypad arrows as
// digit codes; the first draw and every redraw ask for numeric mode.
TEST_F(DrawnBytes, FirstDrawAndTheRedrawAfterAResumeSetTheKeypadNumeric)
{
    draw_pen_form();
    const std::string first = sent();
    EXPECT_EQ(first.find("\x1b>"), first.find("\x1b[2J") - 2) << "numeric keypad just before the clear";
    put_cell_char('7');
    EXPECT_EQ(sent().find("\x1b>"), std::string::npos) << "a key does not ask again";
    console_on_signal(SignalEvent::RESUMED);
    const std::string redraw = sent();
    EXPECT_NE(redraw.find("\x1b>"), std::string::npos);
    EXPECT_NE(redraw.find('7'), std::string::npos) << "the redraw shows the screen as it was";
}
