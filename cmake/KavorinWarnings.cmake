# Warnings for Kavorin's own code only. JUCE's sources compile into the same
# targets and have false positives under g++ 12, so they never see -Werror.

set(KAVORIN_WARNING_FLAGS -Wall -Wextra)
if(KAVORIN_WARNINGS_AS_ERRORS)
    list(APPEND KAVORIN_WARNING_FLAGS -Werror)
endif()

# Whole target: only for targets that hold nothing but our own sources.
function(kavorin_target_warnings target)
    target_compile_options(${target} PRIVATE ${KAVORIN_WARNING_FLAGS})
endfunction()

# Our sources inside a target that also compiles JUCE modules.
function(kavorin_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set(_files "")
    foreach(_file IN LISTS ARGN)
        get_filename_component(_abs "${_file}" ABSOLUTE)
        list(APPEND _files "${_abs}")
    endforeach()
    set_source_files_properties(${_files} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${KAVORIN_WARNING_FLAGS}")
endfunction()

# JUCE's module headers count as system headers in our code, so their
# warnings don't drown ours.
function(kavorin_juce_headers_as_system target)
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# The filter cascade's output is tested bit for bit against the plain
# per-sample path; fused multiply-adds would round differently, so none are
# formed behind our back (this matters on CPUs where FMA is standard).
function(kavorin_exact_float target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -ffp-contract=off)
    endif()
endfunction()
