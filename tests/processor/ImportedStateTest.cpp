// Imported models are kept in the saved state (name, form and curve, never
// the file's path), so a project reopens on them where the file is gone.
#include "processor/PluginProcessor.h"
#include "processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace kv = ostrelo::kv;

namespace
{
// The import copies a target row's curve but takes its form from the caller, so a test can check
// how each form is written.
KavorinAudioProcessor::ImportedProfilePtr importedCopy (int targetRow, const char* name, std::uint8_t form)
{
    const auto& record = kv::kTargetProfiles[(std::size_t) targetRow];
    return kv::ImportedProfile::fromStored (name, form,
                                            std::vector<double> (record.responseDb.begin(), record.responseDb.end()));
}

juce::MemoryBlock save (KavorinAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (KavorinAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& block)
{
    // This returns null when the block does not hold XML in JUCE's binary wrapping, so the tests
    // assert before using it.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock encode (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** A processor playing an import on each side over HD 600 -> MDR-7506. */
struct WithImports
{
    KavorinAudioProcessor processor;
    // The names carry escaped bytes and the XML-special characters <, & and ", so the state must
    // escape and restore them exactly.
    KavorinAudioProcessor::ImportedProfilePtr source = importedCopy (1, "My HD 650 \xE2\x80\x93 pads", 0);
    KavorinAudioProcessor::ImportedProfilePtr destination = importedCopy (342, "My <Buds> & \"tips\"", 1);

    WithImports()
    {
        processor.setSourceIndex (0);
        processor.setDestinationIndex (25);
        processor.setListeningToDestination (true);
        processor.setImportedSource (source);
        processor.setImportedDestination (destination);
    }
};

// This finds the first IMPORTED child whose side attribute matches, or returns nullptr. A later
// duplicate is never returned.
juce::XmlElement* importedChild (juce::XmlElement& root, const char* side)
{
    for (auto* child : root.getChildWithTagNameIterator ("IMPORTED"))
        if (child->getStringAttribute ("side") == side)
            return child;
    return nullptr;
}
} // namespace

TEST (ImportedState, ReopensOnTheSameImportsWithoutTheFiles)
{
    WithImports saved;
    const auto block = save (saved.processor);

    const auto xml = decode (block);
    ASSERT_NE (xml, nullptr);
    // Form 0 is written as "over-ear" and form 1 as "in-ear", as the checks below expect.
    auto* source = importedChild (*xml, "source");
    ASSERT_NE (source, nullptr) << xml->toString();
    EXPECT_EQ (source->getStringAttribute ("name"), juce::String::fromUTF8 ("My HD 650 \xE2\x80\x93 pads"));
    EXPECT_EQ (source->getStringAttribute ("form"), "over-ear");
    // replacesModelId names the source model the import plays over. The loader later checks it
    // against the saved source model.
    EXPECT_EQ (source->getStringAttribute ("replacesModelId"), "sennheiser-hd-600-over-ear-7068c21c");
    ASSERT_NE (importedChild (*xml, "destination"), nullptr);
    EXPECT_EQ (importedChild (*xml, "destination")->getStringAttribute ("form"), "in-ear");
    // Parameters as they were: the host's value is untouched by an import.
    EXPECT_EQ (xml->getStringAttribute ("sourceModelId"), "sennheiser-hd-600-over-ear-7068c21c");

    KavorinAudioProcessor reopened;
    restore (reopened, block);
    // Only the state block is read here; no file is opened, so the curve and name must come from
    // the XML itself.
    const auto s = reopened.getImportedSource(), d = reopened.getImportedDestination();
    ASSERT_NE (s, nullptr);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (s->name(), saved.source->name());
    EXPECT_EQ (d->name(), saved.destination->name());
    EXPECT_EQ (d->formFactor(), 1);
    EXPECT_EQ (s->profile().responseDb, saved.source->profile().responseDb);
    EXPECT_EQ (s->profile().bandLevelsDb, saved.source->profile().bandLevelsDb);
    EXPECT_EQ (d->profile().bandLevelsDb, saved.destination->profile().bandLevelsDb);
    EXPECT_EQ (reopened.getSourceIndex(), 0);
    EXPECT_EQ (reopened.getDestinationIndex(), 25);
    // Same parameters and the same imported curves must give the same band gains as the processor
    // that saved the state.
    EXPECT_EQ (reopened.getCorrectionPreview().bandGainsDb, saved.processor.getCorrectionPreview().bandGainsDb);

    // Saving again writes the same state.
    EXPECT_EQ (decode (save (reopened))->toString(), xml->toString());
}

TEST (ImportedState, AStateWithoutImportsLoadsAsBeforeAndEndsThemHere)
{
    KavorinAudioProcessor plain;
    plain.setSourceIndex (4);
    plain.setDestinationIndex (25);
    const auto block = save (plain);
    // A state with no import writes no IMPORTED element.
    ASSERT_EQ (decode (block)->getNumChildElements(), 3) << "no import, no element";

    // Even with the very same parameter values, the imports playing before go.
    WithImports p;
    p.processor.setSourceIndex (4);
    // The import is reinstalled over the very source index the state names, so only the missing
    // element can clear it.
    p.processor.setImportedSource (p.source);
    // Loading replaces the live imports wholesale; an absent element ends them rather than leaving
    // the current ones in place.
    restore (p.processor, block);
    EXPECT_EQ (p.processor.getImportedSource(), nullptr);
    EXPECT_EQ (p.processor.getImportedDestination(), nullptr);
    EXPECT_EQ (p.processor.getSourceIndex(), 4);
    EXPECT_EQ (p.processor.getSourceLabel(), juce::String::fromUTF8 (kv::kSourceProfiles[4].name));
}

// An older build keeps the element it does not know and writes it back with
// whatever it plays by then. An import returns only over the model it replaced.
TEST (ImportedState, AnImportSavedOverAnotherModelThanTheStateNamesIsDropped)
{
    WithImports saved;
    auto xml = decode (save (saved.processor));
    ASSERT_NE (xml, nullptr);
    // What an older build writes after its user chose another source.
    xml->setAttribute ("sourceModelId", kv::kSourceProfiles[9].id);
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "source")
            param->setAttribute ("value", 9);

    KavorinAudioProcessor reopened;
    // The source import still says it replaces the old model, which no longer matches source 9, so
    // it is dropped. The destination import still matches and returns.
    restore (reopened, encode (*xml));
    EXPECT_EQ (reopened.getImportedSource(), nullptr);
    EXPECT_EQ (reopened.getSourceIndex(), 9);
    ASSERT_NE (reopened.getImportedDestination(), nullptr) << "the other side was not changed";
    EXPECT_EQ (reopened.getImportedDestination()->name(), saved.destination->name());
}

TEST (ImportedState, DamagedImportElementsAreIgnoredAndTheRestLoads)
{
    WithImports saved;
    const auto good = decode (save (saved.processor));
    ASSERT_NE (good, nullptr);
    // The saved curve holds 121 values, going by the case labels. Cutting the first value gives
    // 120, and adding one gives 122.
    const auto goodCurve = importedChild (*good, "source")->getStringAttribute ("responseDb");

    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> damage;
        bool sourceKept;
    };
    // onSource turns a change to the source's IMPORTED element into a change to the whole
    // document, so each case works on a fresh copy of the root.
    const auto onSource = [] (std::function<void (juce::XmlElement&)> f)
    { return [f] (juce::XmlElement& root) { f (*importedChild (root, "source")); }; };
    // The word and the 99 each replace the first value, so the count stays at 121 and only the
    // content is bad. Without a name the import is still kept, under ImportedProfile::defaultName.
    // Without a side or a replaced model it is dropped.
    const Case cases[] = {
        {"untouched", [] (juce::XmlElement&) {}, true},
        {"an unknown form", onSource ([] (auto& e) { e.setAttribute ("form", "open-back"); }), false},
        {"120 values",
         onSource ([&] (auto& e)
                   { e.setAttribute ("responseDb", goodCurve.fromFirstOccurrenceOf (" ", false, false)); }),
         false},
        {"122 values", onSource ([&] (auto& e) { e.setAttribute ("responseDb", goodCurve + " 1.0"); }), false},
        {"a word among the values",
         onSource ([&] (auto& e)
                   { e.setAttribute ("responseDb", "abc " + goodCurve.fromFirstOccurrenceOf (" ", false, false)); }),
         false},
        {"a value out of range",
         onSource ([&] (auto& e)
                   { e.setAttribute ("responseDb", "99 " + goodCurve.fromFirstOccurrenceOf (" ", false, false)); }),
         false},
        {"no curve", onSource ([] (auto& e) { e.removeAttribute ("responseDb"); }), false},
        {"no side", onSource ([] (auto& e) { e.removeAttribute ("side"); }), false},
        {"no name", onSource ([] (auto& e) { e.removeAttribute ("name"); }), true},
        {"no replaced model", onSource ([] (auto& e) { e.removeAttribute ("replacesModelId"); }), false},
        {"a later duplicate",
         [] (auto& root)
         {
             // The copy is appended after the original, so the first source element is the one
             // loaded, as the name check below expects.
             auto* copy = new juce::XmlElement (*importedChild (root, "source"));
             copy->setAttribute ("name", "Second");
             root.addChildElement (copy);
         },
         true},
    };

    for (const auto& c : cases)
    {
        // Each case damages its own copy of the good XML, so the cases cannot affect one another.
        auto xml = std::make_unique<juce::XmlElement> (*good);
        c.damage (*xml);
        KavorinAudioProcessor p;
        // The parameters must load whatever happens to the source import; the checks below confirm
        // index 0, index 25 and the listening mode.
        restore (p, encode (*xml));

        EXPECT_EQ (p.getImportedSource() != nullptr, c.sourceKept) << c.what;
        if (c.sourceKept)
        {
            EXPECT_EQ (p.getImportedSource()->name(), juce::String (c.what) == "no name"
                                                          ? std::string (kv::ImportedProfile::defaultName)
                                                          : saved.source->name())
                << c.what;
        }
        EXPECT_NE (p.getImportedDestination(), nullptr) << c.what << ": the other import is unharmed";
        EXPECT_EQ (p.getSourceIndex(), 0) << c.what;
        EXPECT_EQ (p.getDestinationIndex(), 25) << c.what;
        EXPECT_TRUE (p.isListeningToDestination()) << c.what;

        // The live state never keeps the elements it read: a save writes what plays.
        const auto resaved = decode (save (p));
        int elements = 0;
        // Each element the iterator yields is counted. The duplicate case therefore expects two
        // elements, not three, after saving again.
        for (auto* e : resaved->getChildWithTagNameIterator ("IMPORTED"))
            elements += e != nullptr;
        // Two elements when the source import survived, one when only the destination's remains.
        EXPECT_EQ (elements, c.sourceKept ? 2 : 1) << c.what;
    }
}
