/*
 * Gives the audio-path tests direct access to KavorinAudioProcessor's realtime state, reading its
 * members instead of going through the public interface. The atomic members are read with load().
 * The crossfade counters, bank pointers and scratch buffers are read as plain values, so a test
 * reads them between processBlock calls on its own thread. Only two entries change anything:
 * clearProfileDirty drops a pending recomputation, and useCascadePath switches the cascade path.
 */
#pragma once

#include "processor/PluginProcessor.h"

/** Read access to the processor's realtime state for the audio-path tests. */
struct KavorinAudioProcessorTestProbe
{
    using Processor = KavorinAudioProcessor;
    using FilterBank = Processor::FilterBank;

    static bool isProfileDirty (const Processor& p) { return p.profileDirty.load(); }
    static float modeTarget (const Processor& p) { return p.modeTarget.load(); }
    /* Stores false into the dirty flag, so the next block does not redesign the correction. */
    static void clearProfileDirty (Processor& p) { p.profileDirty.store (false); }

    static int crossfadeRemaining (const Processor& p) { return p.crossfadeRemaining; }
    static int crossfadeLength (const Processor& p) { return p.crossfadeLength; }
    static double sampleRate (const Processor& p) { return p.currentSampleRate.load(); }
    /* Dereferences the processor's bank pointer and returns a reference into the processor, so it
       must not outlive it. */
    static const FilterBank& currentBank (const Processor& p) { return *p.currentBank; }
    static const FilterBank& pendingBank (const Processor& p) { return *p.pendingBank; }
    /* Tells which of the two owned banks is current by comparing the current pointer with bankA's
       address. */
    static bool currentIsBankA (const Processor& p) { return p.currentBank == &p.bankA; }
    static int scratchSamples (const Processor& p) { return p.currentBankBuffer.getNumSamples(); }
    static int pendingScratchSamples (const Processor& p) { return p.pendingBankBuffer.getNumSamples(); }
    static float modeMixCurrent (const Processor& p) { return p.modeMix.getCurrentValue(); }
    static float trimCurrent (const Processor& p) { return p.outputTrim.getCurrentValue(); }
    static float trimTarget (const Processor& p) { return p.outputTrim.getTargetValue(); }
    static bool exportBypassed (const Processor& p) { return p.exportBypassed.load(); }
    static bool offlineWarningShown (const Processor& p) { return p.offlineWarningShown.load(); }

    static ostrelo::kv::CascadePath cascadePath (const Processor& p) { return p.cascadePath; }
    static void useCascadePath (Processor& p, ostrelo::kv::CascadePath path) { p.useCascadePath (path); }
};
