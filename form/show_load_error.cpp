#include "form/show_load_error.hpp"

#include <cstring>

#include "form/status_line.hpp"

void show_load_error(const PenLoad& load)
{
    if (load.result == PenLoadResult::UNREADABLE)
        show_status("Cannot read file CONFIG.PEN: ", std::strerror(load.error));
}
