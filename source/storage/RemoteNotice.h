#pragma once

#include "storage/NoticeSettings.h"

#include <optional>

namespace ostrelo::kv
{
/** One notice: what the link button shows, where it leads and when to ask again. */
struct Notice
{
    bool enabled = true;
    juce::String line1;
    juce::String line2;
    juce::String url;
    int refreshHours = 1;

    bool operator== (const Notice& other) const
    {
        return enabled == other.enabled && line1 == other.line1 && line2 == other.line2 && url == other.url &&
               refreshHours == other.refreshHours;
    }
};

/** The rules of the notice document on the maker's site, free of any thread or window. */
namespace RemoteNotice
{
/** How long the connection attempt of a fetch may take. */
inline constexpr int connectionTimeoutMs = 2500;
/** The longest line the link button takes from a notice. */
inline constexpr int maxLineLength = 500;
inline constexpr juce::int64 millisecondsPerHour = 3600000;

/** A fetch is due when none was recorded (0 or less) or when at least
    refreshHours have passed since lastCheckMs. A time in the future (a clock set
    back) keeps it not due until that time plus the period has passed. */
bool isDue (juce::int64 lastCheckMs, int refreshHours, juce::int64 nowMs);

/** productPageUrl + "plugin-notice.json?ts=" + nowMs. */
juce::URL requestUrl (const juce::String& productPageUrl, juce::int64 nowMs);

/** Reads a response body. Nothing (an empty optional) unless the body is a JSON
    object; its keys are then repaired as the notice document's rules say: lines
    with CR and LF as blanks, trimmed and cut to 500 characters; a URL outside the
    site replaced by the product page; hours kept within 1..24. Empty lines stay
    empty here: applying the notice puts the defaults in their place. */
std::optional<Notice> parseNoticeBody (const juce::String& body, const NoticeSettings& settings = {});

/** The values a notice leaves in the editor when applied: empty lines become
    the default lines, a URL outside the site the product page, the hours are
    kept within 1..24. */
Notice resolveForDisplay (const Notice& notice, const NoticeSettings& settings = {});
} // namespace RemoteNotice
} // namespace ostrelo::kv
