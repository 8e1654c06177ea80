set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PENSETUP_ZIG_TARGET aarch64-linux-musl)
# One file with nothing to load: musl, libc++ and the runtime linked in.
set(PENSETUP_ZIG_FLAGS -static)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
