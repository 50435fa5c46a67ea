# Test and benchmark targets. GoogleTest cases are discovered by ctest.

find_package(GTest REQUIRED)
include(GoogleTest)

# Tests of the JUCE-free core: catalogue and correction maths.
function(kavorin_add_core_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE kavorin_core GTest::gtest GTest::gtest_main)
    kavorin_target_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS core)
endfunction()

# Tests that reach the processor and editor through the plug-in's shared code.
# They share one main that brings up JUCE's message machinery headless.
function(kavorin_add_plugin_test name)
    add_executable(${name} ${ARGN} "${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp")
    kavorin_link_shared_code(${name})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE GTest::gtest)
    target_compile_definitions(${name} PRIVATE
        KAVORIN_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
    kavorin_target_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS plugin)
endfunction()
