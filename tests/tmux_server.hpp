#pragma once

// A tmux server of a test's own, for the Linux program and for wine's
// console in a terminal alike.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/pty_session.hpp"

inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A tmux server of its own, killed at the end; its socket lives in a
// directory of its own, so no other test or user can meet it and nothing is
// left behind.
class TmuxServer {
public:
    TmuxServer() : socket_(quoted((socket_dir_.path() / "socket").string())) {}
    ~TmuxServer() { run("kill-server 2>/dev/null"); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Output of one tmux command; `ok` tells whether it succeeded.
    std::string run(const std::string& args, bool* ok = nullptr) const
    {
        // LC_ALL outranks whatever locale the tests were started in: the
        // server and the panes it starts draw the bars only in a UTF-8 one.
        const std::string command = "LC_ALL=C.UTF-8 tmux -f /dev/null -S " + socket_ + " " + args;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            if (ok != nullptr)
                *ok = false;
            return {};
        }
        std::string out;
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            out.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        if (ok != nullptr)
            *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return out;
    }

    bool installed() const
    {
        bool ok = false;
        run("-V >/dev/null 2>&1", &ok);
        return ok;
    }

    std::string pane() const { return run("capture-pane -p -t t"); }

    CursorPos cursor() const
    {
        std::istringstream in(run("display-message -p -t t '#{cursor_y} #{cursor_x}'"));
        CursorPos pos{-1, -1};
        in >> pos.row >> pos.col;
        return pos;
    }

private:
    TempDir socket_dir_;
    std::string socket_;
};
