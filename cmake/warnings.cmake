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
        $<$<BOOL:${TUNEWRIGHT_WERROR}>:-Werror>)
endif()
