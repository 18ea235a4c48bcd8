# The compiler warnings every target of the project builds with, in one interface target that
# each target links. TUNEWRIGHT_WERROR (set by CI) turns them into errors, so that a warning
# cannot land unseen.
add_library(tunewright_warnings INTERFACE)
if(MSVC)
    target_compile_options(tunewright_warnings INTERFACE /W4 $<$<BOOL:${TUNEWRIGHT_WERROR}>:/WX>)
else()
    target_compile_options(tunewright_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        # Designated initialisers leave the other members at their defaults on purpose.
        -Wno-missing-field-initializers
        # GCC 12 at -O3 takes "text" + std::string for an overlapping copy inside the string's
        # own insert: a false alarm of GCC 12 all over a Release build.
        $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
        $<$<BOOL:${TUNEWRIGHT_WERROR}>:-Werror>)
endif()
