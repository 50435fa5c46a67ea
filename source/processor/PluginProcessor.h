#pragma once

#include "RealtimeMailbox.h"
#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ImportedProfile.h"
#include "dsp/CorrectionCalculator.h"
#include "dsp/CorrectionPreview.h"
#include "dsp/FilterBank.h"
#include "dsp/StereoCascade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

/** The plug-in: three parameters (source, destination, mode), two filter banks
    crossfaded on every new correction, and the offline-export guard. */
class KavorinAudioProcessor : public juce::AudioProcessor, public juce::AudioProcessorValueTreeState::Listener
{
public:
    using Biquad = ostrelo::kv::Biquad;
    using FilterBank = ostrelo::kv::FilterBank;
    using CorrectionPreview = ostrelo::kv::CorrectionPreview;
    using ImportedProfilePtr = std::shared_ptr<const ostrelo::kv::ImportedProfile>;

    KavorinAudioProcessor();
    ~KavorinAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Kavorin"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators reject a program without a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    int getSourceIndex() const;
    int getDestinationIndex() const;
    juce::String getSourceLabel() const;
    juce::String getDestinationLabel() const;
    bool isListeningToDestination() const;
    bool isDestinationListeningReference() const;
    bool isDestinationConsumerCheck() const;

    /** Choose a catalogue model; an imported model on that side is dropped. */
    void setSourceIndex (int index);
    void setDestinationIndex (int index);
    void setListeningToDestination (bool on);

    /** Plays a model the user imported as the source or the destination
        (nullptr: the catalogue choice again). The host parameter keeps its
        value while an import plays; any later change of it (a choice in the
        window, automation, a restored state) returns to the catalogue. Not
        for the audio thread, which picks the change up at its next block. */
    void setImportedSource (ImportedProfilePtr profile);
    void setImportedDestination (ImportedProfilePtr profile);

    /** The import playing on that side, or nullptr when the catalogue choice plays. */
    ImportedProfilePtr getImportedSource() const;
    ImportedProfilePtr getImportedDestination() const;

    static void setChoiceParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID, int index);
    static int findTargetIndex (const char* name);

    static CorrectionPreview calculateCorrection (int sourceIndex, int destinationIndex, double sampleRate) noexcept;
    CorrectionPreview getCorrectionPreview() const;

    bool consumeExportBypassed() noexcept { return exportBypassed.exchange (false); }

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

    static constexpr const char* flatChoiceName = "FLAT - Correct My Headphones To A Neutral Response";
    static constexpr const char* offlineAlertTitle = "Kavorin - Monitoring Only";
    static constexpr const char* offlineAlertMessage =
        "An offline export or bounce was detected. Kavorin was automatically bypassed. "
        "Turn off the plug-in before exporting.";

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    int readChoiceIndex (const char* parameterID) const;
    void refreshProfileIfNeeded();
    void configurePendingBank (const std::array<float, 14>& gains);
    void showOfflineWarningOnce();
    void ensureScratchCapacity (int numSamples);
    void processSlice (float* const* channels, int numChannels, int numSamples) noexcept;
    void clearNonFiniteFilterState (int numChannels, bool bothBanksRan) noexcept;

    /** An imported model as the audio thread sees it: its levels and flags,
        copied into a slot the processor owns (no strings, no heap). */
    struct ImportedLevels
    {
        bool present = false;
        ostrelo::kv::HeadphoneProfile profile{};
    };

    struct ImportSide
    {
        RealtimeMailbox<ImportedLevels> levels; // read by the audio thread only
        std::atomic<bool> active{false};        // cleared from any thread when the parameter changes
        ImportedProfilePtr profile;             // guarded by importLock
    };

    void setImported (ImportSide& side, ImportedProfilePtr profile);
    ImportedProfilePtr activeImport (const ImportSide& side) const;
    static const ostrelo::kv::HeadphoneProfile* importedLevelsFor (ImportSide& side) noexcept;

    juce::AudioProcessorValueTreeState parameters;

    FilterBank bankA, bankB;
    FilterBank* currentBank = &bankA;
    FilterBank* pendingBank = &bankB;
    juce::AudioBuffer<float> currentBankBuffer, pendingBankBuffer;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> modeMix, outputTrim;

    std::atomic<float> modeTarget{0.0f};
    std::atomic<bool> profileDirty{true};
    std::atomic<bool> exportBypassed{false};
    std::atomic<bool> offlineWarningShown{false};
    std::shared_ptr<std::atomic<bool>> aliveFlag;
    std::atomic<double> currentSampleRate{48000.0};

    // Writers of imports (the window, a state restore, a tool) take this lock;
    // the audio thread never does.
    mutable std::mutex importLock;
    ImportSide importedSourceSide, importedDestinationSide;

    int crossfadeRemaining = 0;
    int crossfadeLength = 1;

    // Chosen when the plug-in loads: asking the CPU has no place on the audio
    // thread. Each bank's coefficients laid out for it, made with each design.
    ostrelo::kv::CascadePath cascadePath = ostrelo::kv::fastestCascadePath();
    ostrelo::kv::CascadeCoefficients coefficientsA{cascadePath, bankA}, coefficientsB{cascadePath, bankB};

    const ostrelo::kv::CascadeCoefficients& coefficientsOf (const FilterBank& bank) const noexcept
    {
        return &bank == &bankA ? coefficientsA : coefficientsB;
    }
    void useCascadePath (ostrelo::kv::CascadePath path) noexcept;

    friend struct KavorinAudioProcessorTestProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavorinAudioProcessor)
};
