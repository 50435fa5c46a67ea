// The notice document's rules: when a fetch is due, what is requested, how a body is read.
#include "storage/RemoteNotice.h"

#include <gtest/gtest.h>

#include <limits>

namespace ostrelo::kv
{
namespace
{
// Base, product page and default first line. Only URLs starting with the base, ignoring case, pass
// isUrlUnderBase.
const NoticeSettings site{"https://maker.test/", "https://maker.test/kavorin/", "maker.test"};
// One hour in milliseconds; refresh periods are built from it.
constexpr juce::int64 hour = RemoteNotice::millisecondsPerHour;
constexpr juce::int64 now = 1700000000000;

struct DueCase
{
    const char* name;
    juce::int64 lastCheckMs;
    int refreshHours;
    juce::int64 nowMs;
    bool due;
};

TEST (RemoteNotice, IsDueOnlyOncePerRefreshPeriod)
{
    // Due when never checked (a time of 0 or below), or when a full period has passed. Checked 5
    // hours ago with a 6-hour period gives 5 h < 6 h, so not due; exactly 6 h is due. A stored
    // time in the future waits a full period after that time. The extreme values do not wrap: the
    // largest stored time is not due, and the largest clock is due.
    const DueCase cases[] = {
        {"never checked", 0, 1, now, true},
        {"negative time counts as never", -5, 24, now, true},
        {"just under an hour ago", now - hour + 1, 1, now, false},
        {"exactly one period ago", now - hour, 1, now, true},
        {"five of six hours ago", now - 5 * hour, 6, now, false},
        {"six of six hours ago", now - 6 * hour, 6, now, true},
        {"a day ago with the longest period", now - 24 * hour, 24, now, true},
        {"in the future (clock set back)", now + 10 * 60000, 1, now, false},
        {"future time, period not yet over", now + 10 * 60000, 1, now + hour, false},
        {"future time plus the period", now + 10 * 60000, 1, now + 10 * 60000 + hour, true},
        {"largest stored time", std::numeric_limits<juce::int64>::max(), 1, now, false},
        {"largest clock", 1, 24, std::numeric_limits<juce::int64>::max(), true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (RemoteNotice::isDue (c.lastCheckMs, c.refreshHours, c.nowMs), c.due) << c.name;
}

TEST (RemoteNotice, RequestsTheNoticeDocumentBelowTheProductPageWithTheTime)
{
    // plugin-notice.json and a ts parameter are added below the product page, with the full 64-bit
    // time kept.
    const auto url = RemoteNotice::requestUrl (site.productPageUrl, 1700000000123);
    EXPECT_EQ (url.toString (true), "https://maker.test/kavorin/plugin-notice.json?ts=1700000000123");
    EXPECT_EQ (url.getSubPath(), "kavorin/plugin-notice.json");
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ("ts"));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ("1700000000123"));
}

TEST (RemoteNotice, UrlUnderBaseIsAPrefixTestIgnoringCase)
{
    // A case-insensitive prefix match on the whole base, trailing slash included. A longer host
    // starting with maker.test fails, as do a URL missing the slash, another scheme, or the base
    // appearing later in the string. An empty base accepts nothing.
    EXPECT_TRUE (isUrlUnderBase ("https://maker.test/kavorin/", site.baseUrl));
    EXPECT_TRUE (isUrlUnderBase ("HTTPS://MAKER.TEST/x", site.baseUrl));
    EXPECT_FALSE (isUrlUnderBase ("https://maker.test.evil.test/", site.baseUrl));
    EXPECT_FALSE (isUrlUnderBase ("https://maker.test", site.baseUrl));
    EXPECT_FALSE (isUrlUnderBase ("http://maker.test/x", site.baseUrl));
    EXPECT_FALSE (isUrlUnderBase ("javascript:alert(1)//https://maker.test/", site.baseUrl));
    EXPECT_FALSE (isUrlUnderBase ("https://maker.test/", ""));
}

struct BodyCase
{
    const char* name;
    juce::String body;
    std::optional<Notice> expected;
};

// Positional order of the fields: enabled, line1, line2, url, refreshHours.
Notice notice (bool enabled, juce::String line1, juce::String line2, juce::String url, int hours)
{
    return {enabled, std::move (line1), std::move (line2), std::move (url), hours};
}

TEST (RemoteNotice, ReadsEachKeyOfTheDocumentWithItsRepairs)
{
    const auto product = site.productPageUrl;
    // Plain ASCII lengths on either side of the 500-character limit.
    const auto a600 = juce::String::repeatedString ("a", 600);
    const auto a500 = juce::String::repeatedString ("a", 500);
    // 600 characters of which the first 500 are multi-byte in UTF-8: the cut counts characters.
    const auto wide600 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 600);
    // The same lengths in a character that takes two bytes in UTF-8, so a cut made by bytes would
    // keep only 250 characters.
    const auto wide500 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 500);

    // The repairs: a missing or null enabled is true and 0 is false. CR and LF each become a
    // blank, and lines are trimmed before the 500-character cut. Escaped surrogate pairs join into
    // one character, while a lone surrogate becomes the replacement character. Numbers become
    // their text. A URL outside the base gives the product page, and a URL inside it is trimmed
    // with its case kept. Hours are truncated and clamped to 1 to 24, and null gives 1. Anything
    // that is not a complete object gives no notice.
    const BodyCase cases[] = {
        {"empty object", "{}", notice (true, "", "", product, 1)},
        {"everything given",
         R"({"enabled":true,"line1":"News","line2":"READ IT","url":"https://maker.test/n","refresh_hours":6})",
         notice (true, "News", "READ IT", "https://maker.test/n", 6)},
        {"enabled false", R"({"enabled":false,"line1":"x"})", notice (false, "x", "", product, 1)},
        {"enabled null is true", R"({"enabled":null})", notice (true, "", "", product, 1)},
        {"enabled 0 is false", R"({"enabled":0})", notice (false, "", "", product, 1)},
        {"CR LF becomes two blanks", R"({"line1":"Big\r\nnews"})", notice (true, "Big  news", "", product, 1)},
        {"line breaks at the ends are trimmed", R"({"line2":"\n  Read  \r"})", notice (true, "", "Read", product, 1)},
        {"600 characters keep the first 500", "{\"line1\":\"" + a600 + "\"}", notice (true, a500, "", product, 1)},
        {"the cut counts characters, not bytes", "{\"line2\":\"" + wide600 + "\"}",
         notice (true, "", wide500, product, 1)},
        {"trimmed before the cut", "{\"line1\":\"   " + a600 + "\"}", notice (true, a500, "", product, 1)},
        {"escaped pair beyond the basic plane is one character", R"({"line1":"Sale \ud83c\udf89"})",
         notice (true, juce::String::fromUTF8 ("Sale \xf0\x9f\x8e\x89"), "", product, 1)},
        {"unpaired surrogate becomes the replacement character", R"({"line1":"a\udc00b"})",
         notice (true,
                 juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                         "b"),
                 "", product, 1)},
        {"number as a line is its text", R"({"line1":42})", notice (true, "42", "", product, 1)},
        {"foreign url gives the product page", R"({"url":"https://elsewhere.test/kavorin/"})",
         notice (true, "", "", product, 1)},
        {"url without https gives the product page", R"({"url":"http://maker.test/kavorin/"})",
         notice (true, "", "", product, 1)},
        {"look-alike host gives the product page", R"({"url":"https://maker.test.evil.test/"})",
         notice (true, "", "", product, 1)},
        {"url is trimmed and compared ignoring case", R"({"url":"  HTTPS://MAKER.TEST/Sale "})",
         notice (true, "", "", "HTTPS://MAKER.TEST/Sale", 1)},
        {"hours 0 give 1", R"({"refresh_hours":0})", notice (true, "", "", product, 1)},
        {"hours 48 give 24", R"({"refresh_hours":48})", notice (true, "", "", product, 24)},
        {"negative hours give 1", R"({"refresh_hours":-5})", notice (true, "", "", product, 1)},
        {"hours null give 1", R"({"refresh_hours":null})", notice (true, "", "", product, 1)},
        {"fractional hours are truncated", R"({"refresh_hours":2.9})", notice (true, "", "", product, 2)},
        {"enormous hours give 24", R"({"refresh_hours":1e300})", notice (true, "", "", product, 24)},
        {"other keys are ignored", R"({"debug":{"x":[1]},"line1":"y"})", notice (true, "y", "", product, 1)},
        {"JSON array", R"([{"line1":"x"}])", std::nullopt},
        {"HTML error page", "<html><body>502 Bad Gateway</body></html>", std::nullopt},
        {"empty body", "", std::nullopt},
        {"plain string", R"("hello")", std::nullopt},
        {"truncated object", R"({"line1":"x")", std::nullopt},
        {"deep nesting", juce::String::repeatedString ("{\"a\":", 100000), std::nullopt},
    };

    for (const auto& c : cases)
    {
        const auto parsed = RemoteNotice::parseNoticeBody (c.body, site);
        // A mismatch in whether the body parsed stops the test here, since the field checks below
        // would otherwise read an empty optional.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value()) << c.name;
        if (!parsed)
            continue;
        EXPECT_EQ (parsed->enabled, c.expected->enabled) << c.name;
        EXPECT_EQ (parsed->line1, c.expected->line1) << c.name;
        EXPECT_EQ (parsed->line2, c.expected->line2) << c.name;
        EXPECT_EQ (parsed->url, c.expected->url) << c.name;
        EXPECT_EQ (parsed->refreshHours, c.expected->refreshHours) << c.name;
    }
}

TEST (RemoteNotice, DisplayPutsDefaultsInPlaceOfEmptyLinesAndRepairsTheRest)
{
    // An empty line1 takes the site's default line and an empty line2 a fixed label. A foreign URL
    // becomes the product page, and 0 hours clamps to 1. enabled is kept as given, even when
    // false.
    const auto shown = RemoteNotice::resolveForDisplay (notice (false, "", "", "https://elsewhere.test/", 0), site);
    EXPECT_FALSE (shown.enabled);
    EXPECT_EQ (shown.line1, "maker.test");
    EXPECT_EQ (shown.line2, "OPEN KAVORIN WEB TOOL");
    EXPECT_EQ (shown.url, site.productPageUrl);
    EXPECT_EQ (shown.refreshHours, 1);

    // Values that are already valid pass through, except that 99 hours clamps to 24.
    const auto given = notice (true, "One", "Two", "https://maker.test/x", 99);
    const auto kept = RemoteNotice::resolveForDisplay (given, site);
    EXPECT_EQ (kept.line1, "One");
    EXPECT_EQ (kept.line2, "Two");
    EXPECT_EQ (kept.url, "https://maker.test/x");
    EXPECT_EQ (kept.refreshHours, 24);
}
} // namespace
} // namespace ostrelo::kv
