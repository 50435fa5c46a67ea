/*
 * Turns the notice document on the maker's site into a Notice and decides when to ask for it
 * again. parseNoticeBody repairs each key a fetched body holds and leaves empty lines empty;
 * resolveForDisplay then puts the settings' defaults in their place, while isDue and requestUrl
 * decide when and from which address the next fetch is made. No function here keeps state between
 * calls.
 */
#include "storage/RemoteNotice.h"

#include "storage/JsonReading.h"
#include "storage/UiState.h"

namespace ostrelo::kv::RemoteNotice
{
namespace
{
const juce::var* findValue (juce::DynamicObject& object, const char* key)
{
    auto* value = object.getProperties().getVarPointer (juce::Identifier (key));
    // A key that is present but holds nothing counts as missing, so the notice keeps its default
    // for that field.
    return (value == nullptr || value->isVoid() || value->isUndefined()) ? nullptr : value;
}

juce::String readLine (juce::DynamicObject& object, const char* key)
{
    auto* value = findValue (object, key);
    if (value == nullptr)
        return {};

    // Each CR and each LF becomes one blank: a CR LF pair leaves two.
    return json::toText (*value).replaceCharacters ("\r\n", "  ").trim().substring (0, maxLineLength);
}

int clampHours (juce::int64 hours)
{
    // The clamp runs on the 64-bit value before narrowing, so 0 becomes 1, 48 becomes 24 and a
    // huge value cannot wrap into range.
    return int (juce::jlimit<juce::int64> (UiState::minRefreshHours, UiState::maxRefreshHours, hours));
}
} // namespace

bool isDue (juce::int64 lastCheckMs, int refreshHours, juce::int64 nowMs)
{
    if (lastCheckMs <= 0)
        return true;

    // A time ahead of the clock is not due either; checking it first also keeps
    // the difference below from overflowing.
    if (nowMs < lastCheckMs)
        return false;

    // Widening refreshHours before multiplying keeps the product in range; with a check at 1000 ms
    // and 3 hours, the fetch is due from 10801000 ms on.
    return nowMs - lastCheckMs >= juce::int64 (refreshHours) * millisecondsPerHour;
}

juce::URL requestUrl (const juce::String& productPageUrl, juce::int64 nowMs)
{
    // The file name is appended as is, so productPageUrl must end in "/"; nowMs makes the address
    // differ between calls made at different times.
    return juce::URL (productPageUrl + "plugin-notice.json?ts=" + juce::String (nowMs));
}

std::optional<Notice> parseNoticeBody (const juce::String& body, const NoticeSettings& settings)
{
    const auto parsed = json::parseObject (body);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    Notice notice;

    if (auto* value = findValue (*object, "enabled"))
        notice.enabled = json::toBool (*value);

    notice.line1 = readLine (*object, "line1");
    notice.line2 = readLine (*object, "line2");

    auto* urlValue = findValue (*object, "url");
    const auto url = urlValue != nullptr ? json::toText (*urlValue).trim() : juce::String();
    // A missing, empty or foreign URL is replaced by the product page, so the notice never keeps
    // one that fails the base test.
    notice.url = isUrlUnderBase (url, settings.baseUrl) ? url : settings.productPageUrl;

    if (auto* value = findValue (*object, "refresh_hours"))
        notice.refreshHours = clampHours (json::toInt64 (*value));

    return notice;
}

Notice resolveForDisplay (const Notice& notice, const NoticeSettings& settings)
{
    Notice shown;
    shown.enabled = notice.enabled;
    shown.line1 = notice.line1.isNotEmpty() ? notice.line1 : settings.defaultLine1;
    shown.line2 = notice.line2.isNotEmpty() ? notice.line2 : juce::String (NoticeSettings::defaultLine2);
    shown.url = isUrlUnderBase (notice.url, settings.baseUrl) ? notice.url : settings.productPageUrl;
    shown.refreshHours = clampHours (notice.refreshHours);
    return shown;
}
} // namespace ostrelo::kv::RemoteNotice
