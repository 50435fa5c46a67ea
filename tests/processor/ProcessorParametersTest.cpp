// The processor's parameters, index conventions and the hand-over flags.
#include "ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace
{
using Probe = KavorinAudioProcessorTestProbe;

// Looks a parameter up by its string id through the processor's value-tree state; the non-fatal
// EXPECT_NE logs the id when the lookup fails.
juce::RangedAudioParameter& parameter (KavorinAudioProcessor& p, const char* id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// Before prepareToPlay nothing has designed a correction, so the profile is still dirty. Source 0,
// destination 25 and mode off are the defaults.
TEST (ProcessorParameters, FreshInstanceWearsHd600AndHearsTheMdr7506ThroughItsOwnHeadphones)
{
    KavorinAudioProcessor p;
    EXPECT_EQ (p.getSourceIndex(), 0);
    EXPECT_EQ (p.getDestinationIndex(), 25);
    EXPECT_FALSE (p.isListeningToDestination());
    EXPECT_EQ (p.getSourceLabel(), "Sennheiser HD 600");
    EXPECT_EQ (p.getDestinationLabel(), "Sony MDR-7506");
    EXPECT_TRUE (Probe::isProfileDirty (p));
}

// The destination list is the source list shifted by one: its index 0 is the FLAT entry, so
// destination choice 1 equals source choice 0. That gives 409 destination entries against 330
// source entries.
TEST (ProcessorParameters, ChoiceListsMatchTheCatalogue)
{
    KavorinAudioProcessor p;
    auto* source = dynamic_cast<juce::AudioParameterChoice*> (&parameter (p, "source"));
    auto* destination = dynamic_cast<juce::AudioParameterChoice*> (&parameter (p, "destination"));
    ASSERT_NE (source, nullptr);
    ASSERT_NE (destination, nullptr);

    EXPECT_EQ (source->name, "My Headphones");
    EXPECT_EQ (source->choices.size(), 330);
    EXPECT_EQ (source->choices[0], "Sennheiser HD 600");
    EXPECT_EQ (source->choices[329], "Stax SR-X9000");

    EXPECT_EQ (destination->name, "Flat Or Headphones To Experience");
    EXPECT_EQ (destination->choices.size(), 409);
    EXPECT_EQ (destination->choices[0], "FLAT - Correct My Headphones To A Neutral Response");
    EXPECT_EQ (destination->choices[1], "Sennheiser HD 600");
    EXPECT_EQ (destination->choices[408], "OnePlus Buds 3");

    EXPECT_EQ (parameter (p, "mode").name, "Listen To Destination");
}

// Each request is clamped into its own list's range, [0, 329] for source and [0, 408] for
// destination. For example, 400 stays 400 as a destination but becomes 329 as a source, and 409
// becomes 408 and 329.
TEST (ProcessorParameters, SettersClampIndicesIntoRange)
{
    struct Case
    {
        int requested, expectedSource, expectedDestination;
    };
    const Case cases[] = {{-5, 0, 0},      {0, 0, 0},       {137, 137, 137}, {329, 329, 329},
                          {400, 329, 400}, {408, 329, 408}, {409, 329, 408}, {100000, 329, 408}};

    KavorinAudioProcessor p;
    for (const auto& c : cases)
    {
        p.setSourceIndex (c.requested);
        p.setDestinationIndex (c.requested);
        EXPECT_EQ (p.getSourceIndex(), c.expectedSource) << c.requested;
        EXPECT_EQ (p.getDestinationIndex(), c.expectedDestination) << c.requested;
    }
}

TEST (ProcessorParameters, DestinationLabelAndFlagsFollowTheRecord)
{
    struct Case
    {
        int destination;
        const char* label;
        bool listeningReference, consumerCheck;
    };
    // The flags follow the form factor: in-ear and earbud records set both flags, a consumer
    // over-ear sets only the consumer check, and a plain over-ear and FLAT set neither.
    const Case cases[] = {
        {0, "FLAT", false, false},                // FLAT has no record
        {25, "Sony MDR-7506", false, false},      // plain over-ear
        {86, "Apple AirPods Max", false, true},   // consumer over-ear
        {343, "Apple AirPods Pro 2", true, true}, // in-ear
        {339, "Apple AirPods 2", true, true},     // earbud
        {408, "OnePlus Buds 3", true, true},
    };

    KavorinAudioProcessor p;
    for (const auto& c : cases)
    {
        p.setDestinationIndex (c.destination);
        EXPECT_EQ (p.getDestinationLabel(), c.label);
        EXPECT_EQ (p.isDestinationListeningReference(), c.listeningReference) << c.label;
        EXPECT_EQ (p.isDestinationConsumerCheck(), c.consumerCheck) << c.label;
    }
}

TEST (ProcessorParameters, ModeCountsAsOnFromOneHalf)
{
    struct Case
    {
        float raw;
        bool on;
    };
    const Case cases[] = {{0.0f, false}, {0.49f, false}, {0.5f, true}, {1.0f, true}};

    // A fresh processor for each case keeps an earlier case's mode target from leaking into the
    // next; the threshold is inclusive at 0.5.
    for (const auto& c : cases)
    {
        KavorinAudioProcessor p;
        p.parameterChanged ("mode", c.raw);
        EXPECT_EQ (Probe::modeTarget (p), c.on ? 1.0f : 0.0f) << c.raw;
    }

    // The setter has to move the mode target both ways, not only the parameter the getter reads.
    KavorinAudioProcessor p;
    p.setListeningToDestination (true);
    EXPECT_TRUE (p.isListeningToDestination());
    EXPECT_EQ (Probe::modeTarget (p), 1.0f);
    p.setListeningToDestination (false);
    EXPECT_FALSE (p.isListeningToDestination());
    EXPECT_EQ (Probe::modeTarget (p), 0.0f);
}

TEST (ProcessorParameters, ABurstOfModelChangesRaisesOneRecomputationForTheNextBlock)
{
    KavorinAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    EXPECT_FALSE (Probe::isProfileDirty (p)) << "prepareToPlay designs the first correction";

    p.setListeningToDestination (true);
    EXPECT_FALSE (Probe::isProfileDirty (p)) << "mode only ramps, it never redesigns";

    // Past the first fade: a change that comes during a fade waits for its end.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // Runs silent blocks until the first fade ends, because a design that arrives mid-fade is
    // installed only after it.
    while (Probe::crossfadeRemaining (p) > 0)
        p.processBlock (buffer, midi);

    // One hundred setter calls only set the dirty flag, so the next block sees one pending design.
    for (int i = 0; i < 50; ++i)
    {
        p.setSourceIndex (i);
        p.setDestinationIndex (300 - i);
    }
    EXPECT_TRUE (Probe::isProfileDirty (p));

    p.processBlock (buffer, midi);
    EXPECT_FALSE (Probe::isProfileDirty (p)) << "the block consumed the whole burst at once";
    // The single fade has advanced by exactly one 64-sample block, so remaining equals its length
    // minus 64.
    EXPECT_EQ (Probe::crossfadeRemaining (p), Probe::crossfadeLength (p) - 64) << "with one fade";
}

TEST (ProcessorParameters, EveryEditorChangeIsOneHostGesture)
{
    // Counts, across all parameters, the gesture starts and ends and the value notifications the
    // host would receive.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        int begins = 0, ends = 0, values = 0;
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    };

    KavorinAudioProcessor p;
    GestureCounter counter;
    for (auto* param : p.getParameters())
        param->addListener (&counter);

    p.setSourceIndex (12);
    p.setDestinationIndex (0);
    p.setListeningToDestination (true);

    // Three setters give three begin/end pairs and one value change each.
    EXPECT_EQ (counter.begins, 3);
    EXPECT_EQ (counter.ends, 3);
    EXPECT_EQ (counter.values, 3);

    for (auto* param : p.getParameters())
        param->removeListener (&counter);
}

TEST (ProcessorParameters, FindTargetIndexMatchesNamesExactlyAndFallsBackToOne)
{
    // The target index is one below the matching destination index, because it skips the FLAT
    // entry: Sony is destination 25 but target 24, and OnePlus is 408 against 407. Matching is
    // case-sensitive, and an empty or unmatched name falls back to 1.
    EXPECT_EQ (KavorinAudioProcessor::findTargetIndex ("Sony MDR-7506"), 24);
    EXPECT_EQ (KavorinAudioProcessor::findTargetIndex ("sony mdr-7506"), 1);
    EXPECT_EQ (KavorinAudioProcessor::findTargetIndex (""), 1);
    EXPECT_EQ (KavorinAudioProcessor::findTargetIndex ("OnePlus Buds 3"), 407);
}

TEST (ProcessorParameters, ProgramInterfaceIsOneNamedProgram)
{
    KavorinAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getName(), "Kavorin");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
}

TEST (ProcessorParameters, EditorIsAFixedWindow)
{
    KavorinAudioProcessor p;
    // The unique_ptr is declared after the processor, so the editor is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    ASSERT_NE (editor, nullptr);
    // The editor has a fixed size of 580 by 620 and cannot be resized.
    EXPECT_EQ (editor->getWidth(), 580);
    EXPECT_EQ (editor->getHeight(), 620);
    EXPECT_FALSE (editor->isResizable());
}
} // namespace
