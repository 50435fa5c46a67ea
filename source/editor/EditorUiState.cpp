// The editor's side of the per-user UI state (recent lists, the stored notice)
// and of the remote notice. These are the only places where the editor meets
// the UI state file and the notice fetch; until the storage code is wired in
// here, the state lives in the editor's members for as long as the window is open.
#include "PluginEditor.h"

namespace
{
constexpr int minRefreshHours = 1;
constexpr int maxRefreshHours = 24;
constexpr std::int64_t millisecondsPerHour = 3600000;

bool isOnMakersSite (const juce::String& url)
{
    return url.startsWithIgnoreCase (kNoticeBaseUrl);
}
} // namespace

void KavorinAudioProcessorEditor::loadUiState()
{
    // No file is read yet: the recent lists start empty and the notice members
    // keep their defaults.
}

void KavorinAudioProcessorEditor::saveUiState()
{
    // No file is written yet; the members are the state.
}

void KavorinAudioProcessorEditor::applyRemoteNotice (bool enabled, const juce::String& line1, const juce::String& line2,
                                                     const juce::String& url, int refreshHours)
{
    // The arguments may be the members themselves (the constructor applies the
    // stored notice that way), so take copies before overwriting anything.
    const auto newLine1 = line1.isNotEmpty() ? line1 : juce::String (kDefaultNoticeLine1);
    const auto newLine2 = line2.isNotEmpty() ? line2 : juce::String (kDefaultNoticeLine2);
    const auto newUrl = isOnMakersSite (url) ? url : juce::String (kProductPageUrl);

    noticeEnabled = enabled;
    noticeLine1 = newLine1;
    noticeLine2 = newLine2;
    noticeUrl = newUrl;
    noticeRefreshHours = juce::jlimit (minRefreshHours, maxRefreshHours, refreshHours);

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

    if (noticeLastCheckMs > 0 && now - noticeLastCheckMs < (std::int64_t) noticeRefreshHours * millisecondsPerHour)
        return;

    // Recorded before any request goes out, so a failed fetch also waits a full period.
    noticeLastCheckMs = now;
    saveUiState();
}
