# The hardening Debian's dpkg-buildflags gives, in every build made with the
# system's compiler: a packager's own flags may repeat it, but no such build
# goes without it. (The zig cross builds turn it off: see
# cmake/toolchains/zig.cmake.)
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(STATUS "Hardening: the linker cannot make a position-independent executable")
endif()

# clang only warns of a flag it ignores for the target; such a flag must not
# count as supported.
set(CMAKE_REQUIRED_FLAGS -Werror)
check_cxx_compiler_flag(-fstack-protector-strong PENSETUP_HAS_STACK_PROTECTOR)
if(PENSETUP_HAS_STACK_PROTECTOR)
  add_compile_options(-fstack-protector-strong)
endif()
check_cxx_compiler_flag(-fstack-clash-protection PENSETUP_HAS_STACK_CLASH_PROTECTION)
if(PENSETUP_HAS_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^([xX]86_64|AMD64|amd64|i[3-6]86|x86)$")
  check_cxx_compiler_flag(-fcf-protection PENSETUP_HAS_CF_PROTECTION)
  if(PENSETUP_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
endif()
unset(CMAKE_REQUIRED_FLAGS)

# The C library's checked functions need the optimiser (glibc warns without
# it), and under the sanitizers they would hide the faults being looked for.
# Flags that already choose a level, or a compiler that picks one itself,
# are left alone: defining it again is a warning.
if(NOT PENSETUP_SANITIZE AND NOT PENSETUP_FUZZ AND NOT "${CMAKE_CXX_FLAGS} ${PENSETUP_CPPFLAGS}" MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("#ifdef _FORTIFY_SOURCE
#error the compiler defines it
#endif
int main() {}" PENSETUP_FORTIFY_NOT_PREDEFINED)
  unset(CMAKE_REQUIRED_FLAGS)
  if(PENSETUP_FORTIFY_NOT_PREDEFINED)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endif()

# Read-only relocations, bound at start: ELF only.
if(NOT APPLE AND NOT WIN32)
  check_linker_flag(CXX "-Wl,-z,relro" PENSETUP_HAS_RELRO)
  check_linker_flag(CXX "-Wl,-z,now" PENSETUP_HAS_BIND_NOW)
  if(PENSETUP_HAS_RELRO)
    add_link_options(-Wl,-z,relro)
  endif()
  if(PENSETUP_HAS_BIND_NOW)
    add_link_options(-Wl,-z,now)
  endif()
  # -fcf-protection earns no mark of its own on Debian 12: the linker marks a
  # program as fit for indirect-branch tracking and shadow stacks only when
  # every object is, and the C library's start-up files are not. The mark is
  # not asserted either (-z ibt): _init and _fini would then claim a
  # protection they lack, and fault where it is enforced.
endif()
