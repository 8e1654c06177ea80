#pragma once

#include <cerrno>
#include <type_traits>

// Makes a file call again while a signal cuts it short: an interrupted call
// did nothing, and giving up would treat a present file as missing. errno is
// cleared first so that a null result with errno 0 (the end of a directory)
// is not taken for a failure. Not for close, which has released the
// descriptor even when interrupted.
template <typename Call>
auto retry_on_eintr(Call call)
{
    for (;;) {
        errno = 0;
        const auto result = call();
        bool failed = false;
        if constexpr (std::is_pointer_v<decltype(result)>)
            failed = result == nullptr;
        else
            failed = result < 0;
        if (!failed || errno != EINTR)
            return result;
    }
}
