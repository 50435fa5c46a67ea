// A model the user imported plays in place of the catalogue choice of its
// side: in the audio, the labels and the preview. The parameter keeps its
// value meanwhile, and any choice by value returns to the catalogue.
#include "processor/PluginProcessor.h"
#include "processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv = ostrelo::kv;

namespace
{
/** A catalogue record brought in again under another name: the same levels. */
KavorinAudioProcessor::ImportedProfilePtr importOf (const kv::HeadphoneProfile& record, const char* name)
{
    // The import gets the record's own levels and form, so it should sound exactly like that
    // catalogue model. The null check reports a failure but still returns the pointer.
    const std::vector<double> curve (record.responseDb.begin(), record.responseDb.end());
    auto imported = kv::ImportedProfile::fromStored (name, record.formFactor, curve);
    EXPECT_NE (imported, nullptr);
    return imported;
}

/** Half a second of a stereo test signal after preparing; the corrected output. */
std::vector<float> play (KavorinAudioProcessor& p)
{
    // 94 blocks of 256 at 48 kHz make 24064 samples, about half a second.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 94; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (float) std::sin (0.003 * (block * 256 + i) * (1 + block % 7)) * 0.4f);
        p.processBlock (buffer, midi);
        // Only channel 0 is kept; both channels get the same input.
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
    }
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    // b is read at every index of a, so b must be at least as long.
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

constexpr int hd600 = 0;
// Destination indices are one past the target row; the catalogue case below sets c.row + 1 the
// same way.
const int mdr7506 = kv::findTargetByName ("Sony MDR-7506") + 1;
const int hd650Row = kv::findTargetByName ("Sennheiser HD 650");
const int airPodsProRow = kv::findTargetByName ("Apple AirPods Pro 2");
} // namespace

TEST (ImportedModel, PlaysInPlaceOfTheCatalogueChoiceWhileTheParameterKeepsItsValue)
{
    // The import carries HD 650's levels; the parameters name HD 600 and MDR-7506.
    struct Case
    {
        bool source;
        int row;
        const char* name;
    };
    for (const auto& c : {Case{true, hd650Row, "My HD 650"}, Case{false, airPodsProRow, "My AirPods"}})
    {
        SCOPED_TRACE (c.name);
        // In the source case the HD 650 record replaces HD 600. In the destination case the
        // AirPods record replaces MDR-7506. The other side stays on its parameter.
        const auto& record = kv::kTargetProfiles[(std::size_t) c.row];

        KavorinAudioProcessor imported;
        imported.setSourceIndex (hd600);
        imported.setDestinationIndex (mdr7506);
        imported.setListeningToDestination (true);
        if (c.source)
            imported.setImportedSource (importOf (record, c.name));
        else
            imported.setImportedDestination (importOf (record, c.name));

        KavorinAudioProcessor catalogue;
        // The catalogue processor picks the same model by value: the source through its id in the
        // source list, the destination through row + 1.
        catalogue.setSourceIndex (c.source ? kv::findSourceById (record.id) : hd600);
        catalogue.setDestinationIndex (c.source ? mdr7506 : c.row + 1);
        catalogue.setListeningToDestination (true);

        // This one has the same parameters and no import, to show the import really changes the
        // sound.
        KavorinAudioProcessor parameterOnly;
        parameterOnly.setSourceIndex (hd600);
        parameterOnly.setDestinationIndex (mdr7506);
        parameterOnly.setListeningToDestination (true);

        EXPECT_EQ (imported.getSourceIndex(), hd600);
        EXPECT_EQ (imported.getDestinationIndex(), mdr7506);
        // The imported side shows the import's name, while the other side keeps its catalogue
        // label.
        EXPECT_EQ (c.source ? imported.getSourceLabel() : imported.getDestinationLabel(), c.name);
        EXPECT_EQ (c.source ? imported.getDestinationLabel() : imported.getSourceLabel(),
                   c.source ? "Sony MDR-7506" : "Sennheiser HD 600");
        EXPECT_EQ (imported.isDestinationListeningReference(), !c.source);

        const auto preview = imported.getCorrectionPreview();
        const auto expected = catalogue.getCorrectionPreview();
        EXPECT_EQ (preview.bandGainsDb, expected.bandGainsDb);
        EXPECT_EQ (preview.sourceResponseDb, expected.sourceResponseDb);
        EXPECT_EQ (preview.targetResponseDb, expected.targetResponseDb);
        EXPECT_EQ (preview.isSourceImported, c.source);
        EXPECT_EQ (preview.isDestinationImported, !c.source);

        // The audio thread hears the imported levels, not the parameter's model.
        const auto heard = play (imported);
        // Exact equality: the import must give bit-identical audio to the catalogue choice, not
        // just close audio.
        EXPECT_EQ (largestDifference (heard, play (catalogue)), 0.0f);
        // Above 0.01 the import is clearly heard over the parameter's own model.
        EXPECT_GT (largestDifference (heard, play (parameterOnly)), 0.01f);
    }
}

TEST (ImportedModel, AnyChoiceByValueReturnsToTheCatalogue)
{
    const auto import = importOf (kv::kTargetProfiles[(std::size_t) hd650Row], "My HD 650");

    struct Case
    {
        const char* what;
        std::function<void (KavorinAudioProcessor&)> choose;
        bool sourceStays, destinationStays;
    };
    // convertTo0to1 maps a choice index to the host's normalised range, so this writes the
    // parameter the way a host would.
    const auto automate = [] (KavorinAudioProcessor& p, const char* id, int index)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    };
    // Going by the table, a window call drops its side's import even at the same value. An
    // automation write at the current value keeps both, and a mode change keeps both.
    const Case cases[] = {
        {"the window chooses the same source model", [] (auto& p) { p.setSourceIndex (hd600); }, false, true},
        {"the window chooses another destination", [] (auto& p) { p.setDestinationIndex (3); }, true, false},
        {"automation moves the source", [&] (auto& p) { automate (p, "source", 7); }, false, true},
        {"automation moves the destination", [&] (auto& p) { automate (p, "destination", 0); }, true, false},
        {"automation sends the source's own value", [&] (auto& p) { automate (p, "source", hd600); }, true, true},
        {"the mode changes", [] (auto& p) { p.setListeningToDestination (false); }, true, true},
        {"the import is dropped", [] (auto& p) { p.setImportedSource (nullptr); }, false, true},
    };

    for (const auto& c : cases)
    {
        KavorinAudioProcessor p;
        p.setSourceIndex (hd600);
        p.setDestinationIndex (mdr7506);
        p.setListeningToDestination (true);
        p.setImportedSource (import);
        p.setImportedDestination (import);
        // The dirty flag is cleared after setup, so only the case's own action can set it.
        KavorinAudioProcessorTestProbe::clearProfileDirty (p);

        c.choose (p);
        EXPECT_EQ (p.getImportedSource() != nullptr, c.sourceStays) << c.what;
        EXPECT_EQ (p.getImportedDestination() != nullptr, c.destinationStays) << c.what;
        EXPECT_EQ (p.getSourceLabel() == "My HD 650", c.sourceStays) << c.what;
        // Filters are redesigned exactly when at least one import was dropped.
        EXPECT_EQ (KavorinAudioProcessorTestProbe::isProfileDirty (p), !(c.sourceStays && c.destinationStays))
            << c.what << ": the next block must redesign the filters";
    }
}
