# Shared part of the cross toolchains: zig's clang with the target's own libc
# and libc++ built in. The including file sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR, PENSETUP_ZIG_TARGET and PENSETUP_ZIG_FLAGS.
# The flags that change how zig builds the target's libraries (a static or
# position-independent link, exceptions) go on the compiler's own command
# line, where CMake's compiler checks use them too, so that zig builds those
# libraries once for the checks and the program (zig ignores a link flag when
# it only compiles). -fno-lto: zig would otherwise build them for link-time
# optimisation, a second time, for a link that also compiles a source (as
# CMake's first check does); the program's link of objects has none anyway.
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig-c++" -target ${PENSETUP_ZIG_TARGET} -fno-lto ${PENSETUP_ZIG_FLAGS})
set(CMAKE_AR "${CMAKE_CURRENT_LIST_DIR}/zig-ar" CACHE FILEPATH "Archiver" FORCE)
set(CMAKE_RANLIB "${CMAKE_CURRENT_LIST_DIR}/zig-ranlib" CACHE FILEPATH "Archive indexer" FORCE)

# zig links its own libc++ and compiler runtime into every program.
set(PENSETUP_STATIC_RUNTIME OFF CACHE BOOL "Link libstdc++ and libgcc into the program")
# The hardening flags are made for a glibc build: zig's clang ignores some of
# them for aarch64 with a warning (fatal here), and musl has no
# _FORTIFY_SOURCE checks. The musl, macOS and Windows builds are not
# hardened; x86_64-linux-gnu.cmake turns it back on.
set(PENSETUP_HARDENING OFF CACHE BOOL "Build with the distribution hardening flags")
# Only the program is cross-built; its tests run on the build machine.
set(PENSETUP_TESTS OFF CACHE BOOL "Build the tests whose tools are installed")

# No library or header of the build machine may end up in the program.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
