# CLI11 for the Windows cross-build: only its headers, copied beside this file's prefix.
if(NOT TARGET CLI11::CLI11)
    get_filename_component(_cli11Prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    set_target_properties(CLI11::CLI11 PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_cli11Prefix}/include")
    unset(_cli11Prefix)
endif()
