#include <string_view>

#include "app/pen_setup.hpp"

// Only a leading --color=auto, always or never is understood for now; any
// other argument is ignored.
int main(int argc, char** argv)
{
    ColorMode color = ColorMode::AUTO;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        if (arg == "--color=always")
            color = ColorMode::ALWAYS;
        else if (arg == "--color=never")
            color = ColorMode::NEVER;
    }
    return pen_setup(color);
}
