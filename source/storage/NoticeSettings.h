#pragma once

#include <juce_core/juce_core.h>

// The distributor's web settings arrive as compile definitions on the plug-in
// target (cmake/KavorinOptions.cmake). Code outside that target still builds.
#ifndef KAVORIN_NOTICE_BASE_URL
#define KAVORIN_NOTICE_BASE_URL "https://ostrelo.example/"
#endif
#ifndef KAVORIN_PRODUCT_PAGE_URL
#define KAVORIN_PRODUCT_PAGE_URL KAVORIN_NOTICE_BASE_URL "kavorin/"
#endif
#ifndef KAVORIN_DEFAULT_NOTICE_LINE1
#define KAVORIN_DEFAULT_NOTICE_LINE1 "ostrelo.example"
#endif

namespace ostrelo::kv
{
/** The maker's site, its product page and the site's display name: the build's
    settings by default, or a local server in tests. The editor's own constants
    (kNoticeBaseUrl and friends) come from the same compile definitions. */
struct NoticeSettings
{
    /** The link button's default second line. */
    static constexpr const char* defaultLine2 = "OPEN KAVORIN WEB TOOL";

    /** Every notice URL must lie below it. Ends in "/", so the prefix test below also pins the host. */
    juce::String baseUrl{KAVORIN_NOTICE_BASE_URL};
    /** The product's page; the notice document lives below it. */
    juce::String productPageUrl{KAVORIN_PRODUCT_PAGE_URL};
    /** The link button's default first line. */
    juce::String defaultLine1{KAVORIN_DEFAULT_NOTICE_LINE1};
};

/** True when url begins with base, ignoring case. This is the only test that
    decides whether the link button may open an address, so base must end in "/"
    (otherwise "https://maker.example.evil/" would pass for "https://maker.example"). */
inline bool isUrlUnderBase (const juce::String& url, const juce::String& base)
{
    return base.isNotEmpty() && url.startsWithIgnoreCase (base);
}
} // namespace ostrelo::kv
