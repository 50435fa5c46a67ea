#pragma once

#include "storage/NoticeSettings.h"

namespace ostrelo::kv
{
/** The editor's per-user state as the UI state file stores it: the recent
    model lists and the last notice with the time it was fetched. */
struct UiState
{
    static constexpr int maxRecentIds = 6;
    static constexpr int minRefreshHours = 1;
    static constexpr int maxRefreshHours = 24;

    juce::StringArray recentSourceIds;
    juce::StringArray recentTargetIds;
    bool noticeEnabled = true;
    juce::String noticeLine1{NoticeSettings().defaultLine1};
    juce::String noticeLine2{NoticeSettings::defaultLine2};
    juce::String noticeUrl{NoticeSettings().productPageUrl};
    juce::int64 noticeLastCheckMs = 0;
    int noticeRefreshHours = 1;

    /** The start values for a site other than the build's own. */
    static UiState defaultsFor (const NoticeSettings& settings)
    {
        UiState state;
        state.noticeLine1 = settings.defaultLine1;
        state.noticeUrl = settings.productPageUrl;
        return state;
    }

    bool operator== (const UiState& other) const
    {
        return recentSourceIds == other.recentSourceIds && recentTargetIds == other.recentTargetIds &&
               noticeEnabled == other.noticeEnabled && noticeLine1 == other.noticeLine1 &&
               noticeLine2 == other.noticeLine2 && noticeUrl == other.noticeUrl &&
               noticeLastCheckMs == other.noticeLastCheckMs && noticeRefreshHours == other.noticeRefreshHours;
    }
    bool operator!= (const UiState& other) const { return !operator== (other); }
};
} // namespace ostrelo::kv
