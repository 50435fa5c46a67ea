# Build switches and the distributor's web settings.

option(KAVORIN_BUILD_TESTS "Build the unit, hosted and fuzz tests" ON)
option(KAVORIN_BUILD_BENCHMARKS "Build the Google Benchmark programs" ON)
option(KAVORIN_BUILD_TOOLS "Build the kavorin command-line tool" ON)
option(KAVORIN_WARNINGS_AS_ERRORS "Treat warnings in Kavorin's own sources as errors" OFF)
option(KAVORIN_ENABLE_LTO "Link the shipped plug-in with link-time optimisation" OFF)
set(KAVORIN_SANITIZER "" CACHE STRING "Build everything with a sanitizer: '', 'thread' or 'address'")

# A distributor points these at their own site. The defaults live under a
# reserved domain so that an unconfigured build never talks to a real host.
set(KAVORIN_NOTICE_BASE_URL "https://ostrelo.example/" CACHE STRING
    "Maker web site; must be https and end in '/'. The notice is fetched below it.")
set(KAVORIN_PRODUCT_PAGE_URL "" CACHE STRING
    "Product page; empty means KAVORIN_NOTICE_BASE_URL followed by 'kavorin/'")
set(KAVORIN_DEFAULT_NOTICE_LINE1 "ostrelo.example" CACHE STRING
    "Display name of the maker site, first line of the link button")
set(KAVORIN_CONTACT_EMAIL "" CACHE STRING
    "Vendor contact address hosts show (VST3 factory, LV2 maintainer); empty means support@ at the host of KAVORIN_NOTICE_BASE_URL")

if(NOT KAVORIN_NOTICE_BASE_URL MATCHES "^https://.*/$")
    message(FATAL_ERROR "KAVORIN_NOTICE_BASE_URL must start with https:// and end with '/'")
endif()

if(KAVORIN_PRODUCT_PAGE_URL STREQUAL "")
    set(KAVORIN_PRODUCT_PAGE_URL_EFFECTIVE "${KAVORIN_NOTICE_BASE_URL}kavorin/")
else()
    set(KAVORIN_PRODUCT_PAGE_URL_EFFECTIVE "${KAVORIN_PRODUCT_PAGE_URL}")
endif()

if(KAVORIN_CONTACT_EMAIL STREQUAL "")
    string(REGEX REPLACE "^https://([^/:]+).*$" "support@\\1" KAVORIN_CONTACT_EMAIL_EFFECTIVE "${KAVORIN_NOTICE_BASE_URL}")
else()
    set(KAVORIN_CONTACT_EMAIL_EFFECTIVE "${KAVORIN_CONTACT_EMAIL}")
endif()

# It goes into a mailto: IRI and a C string as it stands.
if(NOT KAVORIN_CONTACT_EMAIL_EFFECTIVE MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "KAVORIN_CONTACT_EMAIL '${KAVORIN_CONTACT_EMAIL_EFFECTIVE}' is not a plain e-mail address")
endif()

string(FIND "${KAVORIN_PRODUCT_PAGE_URL_EFFECTIVE}" "${KAVORIN_NOTICE_BASE_URL}" _kavorin_prefix_at)
if(NOT _kavorin_prefix_at EQUAL 0)
    message(FATAL_ERROR "KAVORIN_PRODUCT_PAGE_URL must start with KAVORIN_NOTICE_BASE_URL")
endif()

if(KAVORIN_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
elseif(KAVORIN_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT KAVORIN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown KAVORIN_SANITIZER '${KAVORIN_SANITIZER}'")
endif()
