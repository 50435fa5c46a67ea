#pragma once

#include "storage/NoticeSettings.h"

#include <vector>

namespace ostrelo::kv
{
/** A model the user imported, kept so that the recent lists can offer it
    again: `id` is the import's content id (ImportedProfile::contentId), which
    the recent lists hold in place of a catalogue id. */
struct StoredImportedModel
{
    juce::String id;
    juce::String name;
    juce::String form; ///< "over-ear", "in-ear" or "earbud"
    std::vector<double> responseDb;

    bool operator== (const StoredImportedModel& other) const
    {
        return id == other.id && name == other.name && form == other.form && responseDb == other.responseDb;
    }
};

/** The editor's per-user state as the UI state file stores it: the recent
    model lists, the imported models they name, and the last notice with the
    time it was fetched. */
struct UiState
{
    static constexpr int maxRecentIds = 6;
    static constexpr int maxImportedModels = 2 * maxRecentIds;
    static constexpr int minRefreshHours = 1;
    static constexpr int maxRefreshHours = 24;

    juce::StringArray recentSourceIds;
    juce::StringArray recentTargetIds;
    std::vector<StoredImportedModel> importedModels;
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
               importedModels == other.importedModels && noticeEnabled == other.noticeEnabled &&
               noticeLine1 == other.noticeLine1 && noticeLine2 == other.noticeLine2 && noticeUrl == other.noticeUrl &&
               noticeLastCheckMs == other.noticeLastCheckMs && noticeRefreshHours == other.noticeRefreshHours;
    }
    bool operator!= (const UiState& other) const { return !operator== (other); }
};
} // namespace ostrelo::kv
