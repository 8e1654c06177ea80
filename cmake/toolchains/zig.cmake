# Shared part of the cross toolchains: zig's clang with the target's own libc
# and libc++ built in. The including file sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and PENSETUP_ZIG_TARGET.
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig-c++" -target ${PENSETUP_ZIG_TARGET})
set(CMAKE_AR "${CMAKE_CURRENT_LIST_DIR}/zig-ar" CACHE FILEPATH "Archiver" FORCE)
set(CMAKE_RANLIB "${CMAKE_CURRENT_LIST_DIR}/zig-ranlib" CACHE FILEPATH "Archive indexer" FORCE)

# zig links its own libc++ and compiler runtime into every program.
set(PENSETUP_STATIC_RUNTIME OFF CACHE BOOL "Link libstdc++ and libgcc into the program")
# The hardening flags are made for the system compiler's glibc build: zig's
# clang ignores some of them for aarch64 with a warning (fatal here), and
# musl has no _FORTIFY_SOURCE checks. The cross builds are not hardened.
set(PENSETUP_HARDENING OFF CACHE BOOL "Build with the distribution hardening flags")
# Only the program is cross-built; its tests run on the build machine.
set(PENSETUP_TESTS OFF CACHE BOOL "Build the tests whose tools are installed")

# No library or header of the build machine may end up in the program.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
