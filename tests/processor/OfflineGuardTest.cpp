// The offline-export guard: untouched audio, one alert per offline run, and
// no alert (and no crash) where there is nothing to show it on.
#include "AudioTestSupport.h"
#include "storage/MessagePump.h"
#include "support/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace audio_test;
using Probe = KavorinAudioProcessorTestProbe;

namespace
{
/** An X server for the alert tests: the one DISPLAY names, or a private
    Xvfb started on first use. JUCE connects once per process, so this must
    come before anything touches the desktop (ctest runs every test in its
    own process). The Xvfb runs with -terminate: it quits, removing its lock
    and socket, when JUCE's connection closes with this process, however the
    process ends. */
class VirtualDisplay
{
public:
    static bool available()
    {
        static VirtualDisplay display;
        return display.usable;
    }

private:
    VirtualDisplay()
    {
        const char* existing = std::getenv ("DISPLAY");
        if ((existing == nullptr || *existing == '\0') && juce::File ("/usr/bin/Xvfb").existsAsFile())
        {
            const auto name = startXvfbOnFreeDisplay (
                xvfb, "/usr/bin/Xvfb", {"-nolisten", "tcp", "-screen", "0", "1024x768x24", "-terminate"});
            started = name.isNotEmpty();
            if (started)
                setenv ("DISPLAY", name.toRawUTF8(), 1);
        }
        // X errors from the bare server are tolerated by the test programs' main.
        usable = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    ~VirtualDisplay()
    {
        // A server no client ever reached would not quit on its own.
        if (started && !usable)
            xvfb.kill();
    }

    juce::ChildProcess xvfb;
    bool started = false;
    bool usable = false;
};

void pumpMessages()
{
    ASSERT_TRUE (ostrelo::kv::test::pumpUntilIdle());
}

std::vector<juce::AlertWindow*> offlineAlerts()
{
    std::vector<juce::AlertWindow*> found;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (alert->getName() == KavorinAudioProcessor::offlineAlertTitle)
                found.push_back (alert);
    return found;
}

void dismissAlerts()
{
    for (auto* alert : offlineAlerts())
        alert->exitModalState (0);
    pumpMessages();
}

void processOffline (KavorinAudioProcessor& p, int blocks)
{
    p.setNonRealtime (true);
    runBlocks (p, noise (2, 256 * blocks, 31), std::vector<int> ((size_t) blocks, 256));
}

void processRealtime (KavorinAudioProcessor& p, int blocks)
{
    p.setNonRealtime (false);
    runBlocks (p, noise (2, 256 * blocks, 37), std::vector<int> ((size_t) blocks, 256));
}

std::unique_ptr<KavorinAudioProcessor> preparedProcessor()
{
    auto p = std::make_unique<KavorinAudioProcessor>();
    p->setListeningToDestination (true);
    p->prepareToPlay (48000.0, 256);
    return p;
}

//==============================================================================
TEST (OfflineGuard, AnOfflineBlockIsReturnedBitForBitAndAdvancesNothing)
{
    auto p = preparedProcessor();
    processRealtime (*p, 8); // past the first fade, so the change below is taken up at once
    ASSERT_EQ (Probe::crossfadeRemaining (*p), 0);
    p->setDestinationIndex (200);
    const int fadeBefore = Probe::crossfadeRemaining (*p);
    const float mixBefore = Probe::modeMixCurrent (*p);
    const float trimBefore = Probe::trimCurrent (*p);

    p->setNonRealtime (true);
    const auto input = noise (2, 512, 41);
    auto output = runBlocks (*p, input, {512});

    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (output[ch].data(), input[ch].data(), 512 * sizeof (float)), 0) << ch;
    EXPECT_TRUE (Probe::isProfileDirty (*p)) << "the change waits for realtime playback";
    EXPECT_EQ (Probe::crossfadeRemaining (*p), fadeBefore);
    EXPECT_EQ (Probe::modeMixCurrent (*p), mixBefore);
    EXPECT_EQ (Probe::trimCurrent (*p), trimBefore);
    EXPECT_TRUE (p->consumeExportBypassed());
    EXPECT_FALSE (p->consumeExportBypassed());

    // The first realtime block afterwards does the postponed work.
    processRealtime (*p, 1);
    EXPECT_FALSE (Probe::isProfileDirty (*p));
    EXPECT_GT (Probe::crossfadeRemaining (*p), 0);
}

TEST (OfflineGuard, BypassedHostProcessingLeavesBufferAndStateAlone)
{
    auto p = preparedProcessor();
    p->setDestinationIndex (5);
    const auto input = noise (2, 512, 43);
    Signal output = input;
    std::vector<float*> pointers{output[0].data(), output[1].data()};
    juce::AudioBuffer<float> buffer (pointers.data(), 2, 512);
    juce::MidiBuffer midi;
    p->processBlockBypassed (buffer, midi);

    EXPECT_EQ (output, input);
    EXPECT_TRUE (Probe::isProfileDirty (*p));
    EXPECT_EQ (Probe::crossfadeRemaining (*p), Probe::crossfadeLength (*p));
}

TEST (OfflineGuard, EachOfflineRunPostsOneAlertAndKeepsTheExportFlagSet)
{
    if (!VirtualDisplay::available())
        GTEST_SKIP() << "no X display (ctest runs each test in its own process, with a private Xvfb)";

    auto p = preparedProcessor();
    p->setNonRealtime (true);
    for (int block = 0; block < 20; ++block)
    {
        runBlocks (*p, noise (2, 256, (unsigned) block), {256});
        ASSERT_TRUE (p->consumeExportBypassed()) << "offline block " << block;
        EXPECT_TRUE (Probe::offlineWarningShown (*p));
    }
    pumpMessages();

    auto alerts = offlineAlerts();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getDescription(),
               juce::String ("Kavorin - Monitoring Only. An offline export or bounce was detected. Kavorin was "
                             "automatically bypassed. Turn off the plug-in before exporting."));
    dismissAlerts();

    // Playback re-arms the warning; the next render warns again.
    processRealtime (*p, 1);
    EXPECT_FALSE (Probe::offlineWarningShown (*p));
    processOffline (*p, 5);
    pumpMessages();
    EXPECT_EQ (offlineAlerts().size(), 1u);
    dismissAlerts();

    // Two instances rendering at once warn once each.
    auto other = preparedProcessor();
    processRealtime (*p, 1);
    processOffline (*p, 3);
    processOffline (*other, 3);
    pumpMessages();
    EXPECT_EQ (offlineAlerts().size(), 2u);
    dismissAlerts();
}

TEST (OfflineGuard, AProcessorDestroyedWithItsAlertQueuedShowsNothing)
{
    if (!VirtualDisplay::available())
        GTEST_SKIP() << "no X display (ctest runs each test in its own process, with a private Xvfb)";

    auto p = preparedProcessor();
    processOffline (*p, 4);
    p.reset();
    pumpMessages();
    EXPECT_TRUE (offlineAlerts().empty());
}

TEST (OfflineGuard, WithoutADisplayOfflineBlocksPassThroughAndNothingIsShown)
{
    // What a headless render server looks like. JUCE opens its X connection
    // once per process, so this only means something if nothing opened it yet.
    unsetenv ("DISPLAY");
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        GTEST_SKIP() << "this process already has a display (run the test on its own, as ctest does)";

    auto p = preparedProcessor();
    p->setNonRealtime (true);
    const auto input = noise (2, 256 * 8, 47);
    const auto output = runBlocks (*p, input, std::vector<int> (8, 256));
    EXPECT_EQ (output, input);
    EXPECT_TRUE (p->consumeExportBypassed());

    // The queued callback runs here; before the check it would open a window.
    pumpMessages();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    processRealtime (*p, 1);
    processOffline (*p, 2);
    pumpMessages();
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}
} // namespace
