# The notice document (plugin-notice.json) that Kavorin windows fetch from the
# product page, made from its source file by GenerateNotice.cmake with this
# build's web settings. The web tool's build and the tests both use it.

set(KAVORIN_NOTICE_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/GenerateNotice.cmake")

# Adds a custom command that writes `output` from the notice source `source`.
function(kavorin_generate_notice source output)
    add_custom_command(OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}"
            "-DNOTICE_SOURCE=${source}"
            "-DNOTICE_OUTPUT=${output}"
            "-DBASE_URL=${KAVORIN_NOTICE_BASE_URL}"
            "-DPRODUCT_PAGE_URL=${KAVORIN_PRODUCT_PAGE_URL_EFFECTIVE}"
            "-DSITE_NAME=${KAVORIN_DEFAULT_NOTICE_LINE1}"
            -P "${KAVORIN_NOTICE_GENERATOR}"
        DEPENDS "${source}" "${KAVORIN_NOTICE_GENERATOR}"
        COMMENT "Writing the notice document ${output}"
        VERBATIM)
endfunction()
