# Writes the notice document that every Kavorin window fetches
# (<product page>plugin-notice.json) from its source, web/notice.json.
# Script mode:
#   cmake -DNOTICE_SOURCE=web/notice.json -DNOTICE_OUTPUT=out/plugin-notice.json
#         -DBASE_URL=https://maker.example/ -DPRODUCT_PAGE_URL=https://maker.example/kavorin/
#         -DSITE_NAME=maker.example -P cmake/GenerateNotice.cmake
#
# The plug-in quietly repairs what it cannot use (a URL outside the maker's
# site becomes the product page, long lines are cut, line breaks become
# blanks, hours are clamped). Here the same cases are errors, so the document
# on the server says exactly what the windows will show.

cmake_minimum_required(VERSION 3.22)

foreach(_var NOTICE_SOURCE NOTICE_OUTPUT BASE_URL PRODUCT_PAGE_URL SITE_NAME)
    if(NOT DEFINED ${_var})
        message(FATAL_ERROR "GenerateNotice.cmake: ${_var} is not set")
    endif()
endforeach()

function(notice_fail text)
    message(FATAL_ERROR "${NOTICE_SOURCE}: ${text}")
endfunction()

# JSON string literal of a text without control characters.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 _controls)
function(notice_json_string out text what)
    if(text MATCHES "[${_controls}]")
        notice_fail("${what} holds a line break or another control character")
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(READ "${NOTICE_SOURCE}" _source)
string(JSON _type ERROR_VARIABLE _error TYPE "${_source}")
if(_error OR NOT _type STREQUAL "OBJECT")
    notice_fail("not a JSON object (${_error})")
endif()

set(_known about enabled line1 line2 page refresh_hours)
string(JSON _count LENGTH "${_source}")
math(EXPR _last "${_count} - 1")
foreach(_i RANGE 0 ${_last})
    string(JSON _key MEMBER "${_source}" ${_i})
    if(NOT _key IN_LIST _known)
        notice_fail("unknown key \"${_key}\" (known: ${_known})")
    endif()
endforeach()

function(notice_get out key type)
    string(JSON _t ERROR_VARIABLE _error TYPE "${_source}" ${key})
    if(_error)
        notice_fail("\"${key}\" is missing")
    endif()
    if(NOT _t STREQUAL type)
        notice_fail("\"${key}\" must be a ${type}, not a ${_t}")
    endif()
    string(JSON _v GET "${_source}" ${key})
    set(${out} "${_v}" PARENT_SCOPE)
endfunction()

notice_get(_enabled enabled BOOLEAN)
notice_get(_line1 line1 STRING)
notice_get(_line2 line2 STRING)
notice_get(_page page STRING)
notice_get(_hours refresh_hours NUMBER)

if(_line1 STREQUAL "")
    set(_line1 "${SITE_NAME}")
endif()
function(notice_check_line name text)
    string(STRIP "${text}" _stripped)
    if(NOT _stripped STREQUAL text)
        notice_fail("${name} begins or ends with a blank; the plug-in would trim it")
    endif()
    if(text STREQUAL "")
        notice_fail("${name} is empty")
    endif()
    string(LENGTH "${text}" _bytes)
    if(_bytes GREATER 500)
        notice_fail("${name} is longer than 500 bytes; the plug-in keeps only its first 500 characters")
    endif()
endfunction()
notice_check_line(line1 "${_line1}")
notice_check_line(line2 "${_line2}")

# The page lies below the product page: a relative path, query or fragment
# without blanks, "..", a scheme or a leading slash.
if(NOT _page MATCHES "^[A-Za-z0-9._~!$&'()*+,;=:@%/?#-]*$" OR _page MATCHES "^/" OR _page MATCHES "://"
   OR _page MATCHES "(^|/)\\.\\.(/|$)")
    notice_fail("page \"${_page}\" is not a path below the product page")
endif()
set(_url "${PRODUCT_PAGE_URL}${_page}")
string(FIND "${_url}" "${BASE_URL}" _at)
if(NOT _at EQUAL 0)
    notice_fail("the link ${_url} lies outside the maker's site ${BASE_URL}")
endif()

if(NOT _hours MATCHES "^[0-9]+$" OR _hours LESS 1 OR _hours GREATER 24)
    notice_fail("refresh_hours must be a whole number from 1 to 24, not ${_hours}")
endif()

if(_enabled)
    set(_enabled_json true)
else()
    set(_enabled_json false)
endif()
notice_json_string(_line1_json "${_line1}" line1)
notice_json_string(_line2_json "${_line2}" line2)
notice_json_string(_url_json "${_url}" page)

set(_document "{\n  \"enabled\": ${_enabled_json},\n  \"line1\": ${_line1_json},\n  \"line2\": ${_line2_json},\n  \"url\": ${_url_json},\n  \"refresh_hours\": ${_hours}\n}\n")

file(WRITE "${NOTICE_OUTPUT}" "${_document}")
