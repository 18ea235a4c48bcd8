# nlohmann-json for the Windows cross-build: only its headers, copied beside this file's prefix.
if(NOT TARGET nlohmann_json::nlohmann_json)
    get_filename_component(_nlohmannJsonPrefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_nlohmannJsonPrefix}/include")
    unset(_nlohmannJsonPrefix)
endif()
