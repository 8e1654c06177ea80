#include "console/posix/terminal_guard.hpp"

#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {

int saved_fd = -1;
termios saved_modes{};
volatile std::sig_atomic_t raw_mode_on = 0;

termios raw_modes(const termios& original)
{
    termios raw = original;
    // Enter arrives as CR, Ctrl+S and Ctrl+Q are keys, bytes keep all 8 bits.
    raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK | INPCK);
    // A line feed only moves down, which cursor motion relies on.
    raw.c_oflag &= ~tcflag_t(OPOST);
    // ISIG stays on so that Ctrl+C interrupts and Ctrl+Z suspends; IEXTEN
    // goes, or Ctrl+V and Ctrl+O would be swallowed.
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    // Ctrl+\ is a cursor key here, not a quit.
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

}  // namespace

TerminalGuard::TerminalGuard(int fd)
{
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &saved_modes) != 0)
        return;
    saved_fd = fd;
    reenter_raw_mode();
}

TerminalGuard::~TerminalGuard()
{
    restore_terminal();
    saved_fd = -1;
}

void reenter_raw_mode()
{
    if (saved_fd < 0)
        return;
    const termios raw = raw_modes(saved_modes);
    if (tcsetattr(saved_fd, TCSADRAIN, &raw) == 0)
        raw_mode_on = 1;
}

void restore_terminal() noexcept
{
    if (raw_mode_on == 0 || saved_fd < 0)
        return;
    raw_mode_on = 0;
    tcsetattr(saved_fd, TCSADRAIN, &saved_modes);
}
