#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise is a finding: libFuzzer keeps the input that caused it.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
