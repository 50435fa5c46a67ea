#pragma once

// The maker's web settings come from the build (KAVORIN_NOTICE_BASE_URL and
// friends), so a distributor points the link button at their own site.
#ifndef KAVORIN_NOTICE_BASE_URL
#error "KAVORIN_NOTICE_BASE_URL must be defined by the build"
#endif

/** The maker's web site; an https URL ending in "/". Notices may only link below it. */
inline constexpr const char* kNoticeBaseUrl = KAVORIN_NOTICE_BASE_URL;

/** The product's page on the maker's site, where the notice document lives too. */
inline constexpr const char* kProductPageUrl = KAVORIN_PRODUCT_PAGE_URL;

/** Display name of the maker's site: the link button's first line until a notice says otherwise. */
inline constexpr const char* kDefaultNoticeLine1 = KAVORIN_DEFAULT_NOTICE_LINE1;

/** The link button's second line until a notice says otherwise. */
inline constexpr const char* kDefaultNoticeLine2 = "OPEN KAVORIN WEB TOOL";

/** The link button's tooltip, whatever address the current notice gives it. */
inline constexpr const char* kWebToolTooltip = "Open the current Ostrelo notice or Kavorin page";
