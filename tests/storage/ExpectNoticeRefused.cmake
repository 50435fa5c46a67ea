# Runs the notice generator on a source it must refuse and passes only when it
# fails, names the expected reason and writes no document.
#   cmake -DGENERATOR=... -DSOURCE=... -DOUTPUT=... -DREASON=... -DBASE_URL=... -DPRODUCT_PAGE_URL=... -P ExpectNoticeRefused.cmake
file(REMOVE "${OUTPUT}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DNOTICE_SOURCE=${SOURCE}" "-DNOTICE_OUTPUT=${OUTPUT}" "-DBASE_URL=${BASE_URL}"
            "-DPRODUCT_PAGE_URL=${PRODUCT_PAGE_URL}" "-DSITE_NAME=maker.test" -P "${GENERATOR}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
if(result EQUAL 0)
    message(FATAL_ERROR "the generator accepted ${SOURCE}")
endif()
# CMake wraps long messages; compare with every run of blanks as one.
string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
string(FIND "${err}" "${REASON}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the generator refused ${SOURCE} without saying \"${REASON}\":\n${err}")
endif()
if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "the generator wrote ${OUTPUT} although it refused the source")
endif()
