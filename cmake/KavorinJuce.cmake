# Brings in JUCE 7: Debian's packaged modules by default, or any JUCE 7 source
# tree given with -DKAVORIN_JUCE_DIR=/path/to/JUCE (macOS, Windows, other distros).

set(KAVORIN_JUCE_DIR "" CACHE PATH "Build against this JUCE 7 source tree instead of an installed JUCE")

if(KAVORIN_JUCE_DIR)
    if(NOT EXISTS "${KAVORIN_JUCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "KAVORIN_JUCE_DIR='${KAVORIN_JUCE_DIR}' is not a JUCE source tree")
    endif()
    add_subdirectory("${KAVORIN_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    # A source tree defines the version in its top-level project() call.
    set(_kavorin_juce_version "${JUCE_VERSION}")
    if(NOT _kavorin_juce_version)
        file(STRINGS "${KAVORIN_JUCE_DIR}/CMakeLists.txt" _kavorin_juce_project REGEX "project\\(JUCE VERSION")
        string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _kavorin_juce_version "${_kavorin_juce_project}")
    endif()
else()
    # Debian's package config rejects a versioned request, so the version is checked below.
    find_package(JUCE CONFIG REQUIRED)
    set(_kavorin_juce_version "${JUCE_VERSION}")
    if(NOT _kavorin_juce_version)
        set(_kavorin_juce_version "${JUCE_FIND_VERSION}")
    endif()
    if(NOT _kavorin_juce_version AND JUCE_CONFIG)
        string(REGEX MATCH "JUCE-([0-9]+\\.[0-9]+\\.[0-9]+)" _kavorin_juce_match "${JUCE_CONFIG}")
        set(_kavorin_juce_version "${CMAKE_MATCH_1}")
    endif()
endif()

if(NOT _kavorin_juce_version MATCHES "^7\\.")
    message(FATAL_ERROR
        "Kavorin needs JUCE 7.x, found '${_kavorin_juce_version}'. On Debian/Ubuntu install "
        "juce-modules-source, or pass -DKAVORIN_JUCE_DIR=<JUCE 7 source tree>.")
endif()
message(STATUS "Kavorin: using JUCE ${_kavorin_juce_version}")
set(KAVORIN_JUCE_VERSION "${_kavorin_juce_version}" CACHE INTERNAL "")
