/*
 * Holds stop signals back during work and acts on them at its end.
 */
#include "console/held_stops.hpp"

#include "console/posix/signals.hpp"

void hold_stops()
{
    signals_install();
}

bool stop_is_held()
{
    return signals_interrupt_pending();
}

int end_held_stops(int status)
{
    // Delivers blocked signals first, so that the check below sees them.
    signals_collect();
    if (const int sig = signals_interrupt(); sig != 0)
        signals_die_by(sig);
    return status;
}
