# JUCE is used as Debian ships it, but for the patches in cmake/juce/, each
# mending a fault of the framework that no code of ours can route around
# (see the text at the head of each patch). They are applied to a copy of the
# modules we use in the build tree, made again when a patch changes; the
# program, the tests and the tools all compile against that copy.
set(FLINT_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE module tree as installed")

function(flint_patched_juce out_var)
    if(NOT EXISTS "${FLINT_JUCE_MODULES_DIR}/juce_core/juce_core.h")
        message(FATAL_ERROR "JUCE modules not found in ${FLINT_JUCE_MODULES_DIR}; run tools/setup")
    endif()

    find_program(FLINT_PATCH patch REQUIRED)
    file(GLOB _patches "${PROJECT_SOURCE_DIR}/cmake/juce/*.patch")
    list(SORT _patches)

    set(_copy "${CMAKE_BINARY_DIR}/juce-modules")
    set(_stamp_text "${FLINT_JUCE_MODULES_DIR}")
    foreach(_patch IN LISTS _patches)
        file(SHA256 "${_patch}" _hash)
        string(APPEND _stamp_text "\n${_hash}")
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_patch}")
    endforeach()

    set(_stamp "${_copy}/.flint-patches")
    set(_old_stamp "")
    if(EXISTS "${_stamp}")
        file(READ "${_stamp}" _old_stamp)
    endif()

    if(NOT _old_stamp STREQUAL _stamp_text)
        file(REMOVE_RECURSE "${_copy}")
        file(MAKE_DIRECTORY "${_copy}")
        foreach(_m juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)
            file(COPY "${FLINT_JUCE_MODULES_DIR}/${_m}" DESTINATION "${_copy}")
        endforeach()
        foreach(_patch IN LISTS _patches)
            execute_process(COMMAND "${FLINT_PATCH}" -p1 --batch --forward --quiet -d "${_copy}" -i "${_patch}"
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
            if(NOT _result EQUAL 0)
                message(FATAL_ERROR "JUCE patch ${_patch} does not apply to ${FLINT_JUCE_MODULES_DIR}:\n${_output}")
            endif()
        endforeach()
        file(WRITE "${_stamp}" "${_stamp_text}")
    endif()

    set(${out_var} "${_copy}" PARENT_SCOPE)
endfunction()
