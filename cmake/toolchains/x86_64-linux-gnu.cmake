set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The oldest glibc of the systems the .deb and the .rpm are for (Debian 10,
# RHEL 8): zig links against that version's symbols, so the program loads
# on it and on every later one. libc++ and the runtime are linked in.
set(PENSETUP_ZIG_TARGET x86_64-linux-gnu.2.28)
# A position-independent program, as the hardening below makes it.
set(PENSETUP_ZIG_FLAGS -fPIE)
# The same hardening as the system build: zig's clang and linker take every
# flag of it for this target, and glibc has the checked calls.
set(PENSETUP_HARDENING ON CACHE BOOL "Build with the distribution hardening flags")
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
# zig's linker makes a program that is not position-independent too; CMake's
# check of it would have zig build the libraries once more without -fPIE.
set(CMAKE_CXX_LINK_NO_PIE_SUPPORTED YES CACHE INTERNAL "NO_PIE (CXX)")
