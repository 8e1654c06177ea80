set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(PENSETUP_ZIG_TARGET x86-windows-gnu)
# One .exe that needs no DLL beyond the system's: mingw's C runtime start-up,
# libc++ and the compiler runtime linked in.
# Exceptions and guarded statics would pull in libc++'s thread support,
# whose clock calls GetSystemTimePreciseAsFileTime, which Windows 7 lacks.
# The program throws nothing, and its statics are set up on the main thread.
set(PENSETUP_ZIG_FLAGS -static -fno-exceptions -fno-threadsafe-statics)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
