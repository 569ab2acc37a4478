# Strict warnings for our own source files only; JUCE's module sources keep their own settings.
function(korvendel_own_warnings files)
    set(flags -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
    if(KORVENDEL_WERROR)
        list(APPEND flags -Werror)
    endif()
    set_property(SOURCE ${files} APPEND PROPERTY COMPILE_OPTIONS ${flags})
endfunction()

# g++ 12 reports false dangling-pointer warnings from one JUCE header in optimised builds.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-dangling-pointer)
endif()
