// Saved plug-in state: the parameter tree plus the model ids of both choices,
// so projects reopen on the same models when the catalogue changes order, and
// the models the user imported, so projects reopen on them without the files.
#include "PluginProcessor.h"
#include "ProcessorConstants.h"

#include <cmath>

namespace kv = ostrelo::kv;
using namespace kavorin_processor;

namespace
{
// The host hands back whatever bytes it kept. JUCE copies a PARAM value into its
// parameter unchecked (text reads as 0, "nan" and "inf" parse as such), and a NaN
// index later reaches float-to-int conversions in the wrappers. It also leaves a
// parameter untouched when its child is missing instead of resetting it. So values
// are clamped into range, NaN and a missing child give the parameter's default.
void repairParameterChildren (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (const char* id : {sourceId, destinationId, modeId})
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const double fallback = range.convertFrom0to1 (parameter->getDefaultValue());
        bool hasParamChild = false;

        for (auto child : tree)
        {
            if (child.getProperty ("id").toString() != id)
                continue;

            hasParamChild = hasParamChild || child.hasType ("PARAM");
            if (const auto* value = child.getPropertyPointer ("value"))
            {
                const double v = (double) *value;
                child.setProperty (
                    "value", std::isnan (v) ? fallback : juce::jlimit ((double) range.start, (double) range.end, v),
                    nullptr);
            }
        }

        if (!hasParamChild)
            tree.appendChild (juce::ValueTree ("PARAM", {{"id", id}, {"value", fallback}}), nullptr);
    }
}

// JUCE 7's XML reader trusts the UTF-8 it is given: a broken multi-byte sequence
// makes it step over the end of the text and read past the buffer. Bytes a host
// kept may be damaged (or re-encoded as Latin-1), so such text is refused first.
bool hasValidUtf8Text (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return false;
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const int textBytes = juce::jmin (sizeInBytes - 8, declared);
    return textBytes > 0 && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, textBytes);
}

// JUCE 7's XML reader never returns from an element whose content holds a
// processing instruction ("<?...?>") followed by text: it skips the instruction,
// sees text, rolls back to before the instruction and starts again. Saved state
// has no instruction but the leading declaration, so text with any other is
// damaged and refused before it can hang the host.
bool hasOnlyTheLeadingDeclaration (const void* data, int sizeInBytes)
{
    const auto* text = static_cast<const char*> (data) + 8;
    const int length =
        juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    bool seenMarkup = false;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;
        if (i + 1 < length && text[i + 1] == '?' && seenMarkup)
            return false;
        seenMarkup = true;
    }
    return true;
}

// XML may repeat an attribute. JUCE's readers take the first, but turning the tree
// back into XML keeps the last, so a project saved after such a restore would
// reopen on other values than the ones heard. Only the first of each is kept.
void dropRepeatedProperties (juce::ValueTree node)
{
    juce::NamedValueSet firsts;
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        if (!firsts.contains (name))
            firsts.set (name, node.getProperty (name));
    }

    if (firsts.size() != node.getNumProperties())
    {
        node.removeAllProperties (nullptr);
        for (const auto& property : firsts)
            node.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : node)
        dropRepeatedProperties (child);
}

// A restored choice is no edit of the user's: the host learns the value but
// sees no gesture, so it records no automation or undo step and doesn't take
// the project for modified just because it was opened.
void setRestoredChoice (juce::AudioProcessorValueTreeState& parameters, const char* parameterID, int index)
{
    if (auto* parameter = parameters.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

// Normalised values from before model ids were stored; halves round away from zero.
int scaleOlderForm (double normalised, double scale, int maxIndex)
{
    const double scaled = normalised * scale;
    if (!std::isfinite (scaled))
        return scaled > 0 ? maxIndex : 0;
    return (int) juce::jlimit (0.0, (double) maxIndex, std::round (scaled));
}

// An imported model is kept in a child of its own:
//   <IMPORTED side="source" name="..." form="over-ear" replacesModelId="..." responseDb="v0 v1 ... v120"/>
// An older build ignores the element (it looks only for PARAM children by id)
// but keeps it in its tree and writes it back, still naming the model it was
// saved over. So an import is restored only while the state's model id for
// that side is still the one it replaced: a model chosen in between wins.
const juce::Identifier importedType{"IMPORTED"};
const juce::Identifier sideAttribute{"side"};
const juce::Identifier nameAttribute{"name"};
const juce::Identifier formAttribute{"form"};
const juce::Identifier replacesAttribute{"replacesModelId"};
const juce::Identifier responseAttribute{"responseDb"};

juce::ValueTree importedTree (const char* side, const kv::ImportedProfile& imported, const juce::String& replacesId)
{
    juce::String curve;
    for (const double v : imported.profile().responseDb)
        curve << (curve.isEmpty() ? "" : " ") << juce::String (v, 2);
    return juce::ValueTree (importedType, {{sideAttribute, side},
                                           {nameAttribute, fromUtf8 (imported.name().c_str())},
                                           {formAttribute, kv::formWord (imported.formFactor())},
                                           {replacesAttribute, replacesId},
                                           {responseAttribute, curve}});
}

KavorinAudioProcessor::ImportedProfilePtr importedFrom (const juce::ValueTree& child)
{
    const auto form = kv::formFromWord (child[formAttribute].toString().toStdString());
    if (!form)
        return nullptr;

    const auto text = child[responseAttribute].toString();
    juce::StringArray words;
    words.addTokens (text, " ", "");
    words.removeEmptyStrings();
    if (words.size() != kv::kNumResponsePoints)
        return nullptr;

    std::vector<double> curve;
    for (const auto& word : words)
    {
        // Only plain decimal numbers: getDoubleValue would read "abc" as 0.
        if (!word.containsOnly ("0123456789.-+eE"))
            return nullptr;
        curve.push_back (word.getDoubleValue());
    }
    return kv::ImportedProfile::fromStored (child[nameAttribute].toString().toStdString(), *form, curve);
}

/** The state's imports by side, taken out of the tree: the live tree never
    holds them, so a later save writes only the imports then playing. The
    first usable element of a side counts. */
struct StoredImports
{
    KavorinAudioProcessor::ImportedProfilePtr source, destination;
    juce::String sourceReplaces, destinationReplaces;
};

StoredImports takeImports (juce::ValueTree& tree)
{
    StoredImports found;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (!child.hasType (importedType))
            continue;
        tree.removeChild (i, nullptr);

        const auto side = child[sideAttribute].toString();
        if (side != sourceId && side != destinationId)
            continue;
        if (auto profile = importedFrom (child))
        {
            // Walking backwards, so the first element in the document ends up kept.
            (side == sourceId ? found.source : found.destination) = std::move (profile);
            (side == sourceId ? found.sourceReplaces : found.destinationReplaces) = child[replacesAttribute].toString();
        }
    }
    return found;
}
} // namespace

//==============================================================================
void KavorinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (!state.isValid())
        return;

    const int source = juce::jlimit (0, kv::kNumSourceProfiles - 1, getSourceIndex());
    const auto* target = kv::targetProfile (getDestinationIndex());

    state.setProperty ("kvStateVersion", 3, nullptr);
    state.setProperty ("sourceModelId", fromUtf8 (kv::sourceProfile (source).id), nullptr);
    state.setProperty ("destinationModelId", target != nullptr ? fromUtf8 (target->id) : juce::String ("FLAT"),
                       nullptr);

    if (const auto imported = getImportedSource())
        state.appendChild (importedTree (sourceId, *imported, state["sourceModelId"].toString()), nullptr);
    if (const auto imported = getImportedDestination())
        state.appendChild (importedTree (destinationId, *imported, state["destinationModelId"].toString()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KavorinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || !hasValidUtf8Text (data, sizeInBytes) || !hasOnlyTheLeadingDeclaration (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    // Exact match: XmlElement::hasTagName would also accept "state" or "State".
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;

    const auto sourceModelId = xml->getStringAttribute ("sourceModelId");
    const auto destinationModelId = xml->getStringAttribute ("destinationModelId");
    const double olderSource = xml->getDoubleAttribute ("source", 0.0);
    const double olderDestination = xml->getDoubleAttribute ("destination", 0.0);

    dropRepeatedProperties (tree);
    const auto imports = takeImports (tree);
    repairParameterChildren (tree, parameters);
    parameters.replaceState (tree);

    if (sourceModelId.isNotEmpty())
    {
        const int row = kv::findSourceById (sourceModelId.toStdString());
        if (row >= 0)
            setRestoredChoice (parameters, sourceId, row);
    }
    else
    {
        setRestoredChoice (parameters, sourceId, scaleOlderForm (olderSource, 99.0, 99));
    }

    if (destinationModelId == "FLAT")
    {
        setRestoredChoice (parameters, destinationId, 0);
    }
    else if (destinationModelId.isNotEmpty())
    {
        const int row = kv::findTargetById (destinationModelId.toStdString());
        if (row >= 0)
            setRestoredChoice (parameters, destinationId, row + 1);
    }
    else
    {
        setRestoredChoice (parameters, destinationId, scaleOlderForm (olderDestination, 200.0, 200));
    }

    // After the parameters, whose changes drop any import playing before.
    const bool sourceStillReplaced = sourceModelId.isNotEmpty() && imports.sourceReplaces == sourceModelId;
    const bool destinationStillReplaced =
        destinationModelId.isNotEmpty() && imports.destinationReplaces == destinationModelId;
    setImportedSource (sourceStillReplaced ? imports.source : nullptr);
    setImportedDestination (destinationStillReplaced ? imports.destination : nullptr);

    profileDirty.store (true);
}
