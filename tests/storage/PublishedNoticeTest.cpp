// The notice document that the web tool's build publishes beside the page, read by
// the plug-in's own parser with this build's site settings: every window must show
// exactly the lines and open exactly the page that the notice source names.
#include "storage/RemoteNotice.h"

#include <gtest/gtest.h>

namespace ostrelo::kv
{
namespace
{
juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

/** What a notice source asks every window to show, with this build's settings. */
Notice expectedFrom (const juce::var& source, const NoticeSettings& settings)
{
    Notice n;
    n.enabled = (bool) source["enabled"];
    n.line1 = source["line1"].toString().isEmpty() ? settings.defaultLine1 : source["line1"].toString();
    n.line2 = source["line2"].toString();
    n.url = settings.productPageUrl + source["page"].toString();
    n.refreshHours = (int) source["refresh_hours"];
    return n;
}

void expectReadAsWritten (const juce::File& document, const juce::var& source)
{
    SCOPED_TRACE (document.getFullPathName().toStdString());
    ASSERT_TRUE (document.existsAsFile());
    ASSERT_TRUE (source.isObject());

    const NoticeSettings settings; // the site this build's plug-in fetches from
    const auto notice = RemoteNotice::parseNoticeBody (document.loadFileAsString(), settings);
    ASSERT_TRUE (notice.has_value());

    const auto expected = expectedFrom (source, settings);
    EXPECT_EQ (notice->enabled, expected.enabled);
    EXPECT_EQ (notice->line1, expected.line1);
    EXPECT_EQ (notice->line2, expected.line2);
    EXPECT_EQ (notice->url, expected.url);
    EXPECT_EQ (notice->refreshHours, expected.refreshHours);

    // Nothing in it needs the plug-in's repairs: the document's own values are
    // what the parser keeps (a URL outside the site would have become the
    // product page, which the shipped notice may also name).
    const auto raw = readJson (document);
    EXPECT_EQ (raw["url"].toString(), notice->url);
    EXPECT_EQ (raw["line1"].toString(), notice->line1);
    EXPECT_EQ (raw["line2"].toString(), notice->line2);
    EXPECT_EQ (RemoteNotice::resolveForDisplay (*notice, settings), *notice);
    EXPECT_TRUE (isUrlUnderBase (notice->url, settings.baseUrl));
}
} // namespace

TEST (PublishedNotice, ThePluginReadsTheShippedNoticeAsItsSourceSaysIt)
{
    const juce::File dir (KAVORIN_PUBLISHED_NOTICE_DIR);
    expectReadAsWritten (dir.getChildFile ("plugin-notice.json"), readJson (juce::File (KAVORIN_NOTICE_SOURCE)));
}

TEST (PublishedNotice, QuotesBackslashesAndAccentsSurviveTheDocument)
{
    const juce::File dir (KAVORIN_PUBLISHED_NOTICE_DIR);
    const auto source = readJson (juce::File (KAVORIN_NOTICE_FIXTURE_DIR).getChildFile ("every-character.json"));
    expectReadAsWritten (dir.getChildFile ("every-character.json"), source);

    // The fixture's own values, so a source that lost them cannot pass.
    EXPECT_EQ (source["line1"].toString(),
               juce::String::fromUTF8 ("Kavorin 0.6 — \"Spring\" sale \\ 50 % off; RØDE & ¥"));
    EXPECT_FALSE ((bool) source["enabled"]);
    EXPECT_EQ ((int) source["refresh_hours"], 6);
}
} // namespace ostrelo::kv
