// The editor's side of the per-user UI state (recent lists, the stored notice)
// and of the remote notice: the only places where the editor meets the UI
// state file and the notice fetch.
#include "PluginEditor.h"

#include "storage/NoticeFetcher.h"
#include "storage/RemoteNotice.h"
#include "storage/UiStateFile.h"

namespace kv = ostrelo::kv;

ostrelo::kv::UiState KavorinAudioProcessorEditor::currentUiState() const
{
    kv::UiState state;
    state.recentSourceIds = modelPicker.recentSourceModelIds();
    state.recentTargetIds = modelPicker.recentTargetModelIds();
    state.importedModels = modelPicker.importedModelsToKeep();
    state.noticeEnabled = noticeEnabled;
    state.noticeLine1 = noticeLine1;
    state.noticeLine2 = noticeLine2;
    state.noticeUrl = noticeUrl;
    state.noticeLastCheckMs = noticeLastCheckMs;
    state.noticeRefreshHours = noticeRefreshHours;
    return state;
}

void KavorinAudioProcessorEditor::loadUiState()
{
    // A missing or broken file leaves every member as it is.
    auto state = currentUiState();
    kv::UiStateFile::load (kv::UiStateFile::defaultFolder(), state);

    modelPicker.setRecentModels (state.recentSourceIds, state.recentTargetIds, state.importedModels);
    noticeEnabled = state.noticeEnabled;
    noticeLine1 = state.noticeLine1;
    noticeLine2 = state.noticeLine2;
    noticeUrl = state.noticeUrl;
    noticeLastCheckMs = state.noticeLastCheckMs;
    noticeRefreshHours = state.noticeRefreshHours;
}

void KavorinAudioProcessorEditor::saveUiState()
{
    // A failed save keeps the old file and the members; nothing to tell the user.
    kv::UiStateFile::save (kv::UiStateFile::defaultFolder(), currentUiState());
}

void KavorinAudioProcessorEditor::applyRemoteNotice (bool enabled, const juce::String& line1, const juce::String& line2,
                                                     const juce::String& url, int refreshHours)
{
    // The arguments may be the members themselves (the constructor applies the
    // stored notice that way), so the resolved copy is taken first.
    const auto notice = kv::RemoteNotice::resolveForDisplay ({enabled, line1, line2, url, refreshHours});

    noticeEnabled = notice.enabled;
    noticeLine1 = notice.line1;
    noticeLine2 = notice.line2;
    noticeUrl = notice.url;
    noticeRefreshHours = notice.refreshHours;

    webToolButton.setVisible (noticeEnabled);

    // A disabled notice leaves the hidden button as it was.
    if (noticeEnabled)
    {
        webToolButton.setButtonText (noticeLine1 + "\n" + noticeLine2);
        webToolButton.setURL (juce::URL (noticeUrl));
        // The hyperlink base replaces the tooltip with the bare address on every new URL.
        webToolButton.setTooltip (kWebToolTooltip);
    }

    saveUiState();
}

void KavorinAudioProcessorEditor::loadRemoteNoticeIfNeeded()
{
    const auto now = juce::Time::currentTimeMillis();
    if (!kv::RemoteNotice::isDue (noticeLastCheckMs, noticeRefreshHours, now))
        return;

    // Recorded before the request goes out, so a failed fetch also waits a full period.
    noticeLastCheckMs = now;
    saveUiState();

    // The fetch runs on a thread the shared fetcher owns; the answer comes back on
    // the message thread and is dropped if this window has closed by then.
    kv::NoticeFetcher::shared().fetch (
        kv::RemoteNotice::requestUrl (kProductPageUrl, now), {}, *this,
        [safeThis = juce::Component::SafePointer<KavorinAudioProcessorEditor> (this)] (const kv::Notice& notice)
        {
            if (safeThis != nullptr)
                safeThis->applyRemoteNotice (notice.enabled, notice.line1, notice.line2, notice.url,
                                             notice.refreshHours);
        });
}
