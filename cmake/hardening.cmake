# The hardening Debian builds its packages with, for the optimised builds on Linux: fortified
# library calls, stack protection, a position-independent executable and a read-only relocation
# table bound at start. The sanitised test and fuzz builds go without: the sanitizers check more,
# and fortified calls would hide accesses from them.
option(TUNEWRIGHT_HARDEN "Build optimised programs with Debian's hardening flags" ON)
if(TUNEWRIGHT_HARDEN AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TUNEWRIGHT_SANITIZE
   AND NOT TUNEWRIGHT_FUZZ)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    set(_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
    add_compile_options(
        "$<${_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
        "$<${_optimised}:-fstack-protector-strong;-fstack-clash-protection>")
    add_link_options("$<${_optimised}:LINKER:-z,relro,-z,now>")
endif()
