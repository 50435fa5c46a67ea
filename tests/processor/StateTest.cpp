// Saving and restoring the processor's state as a host does.
#include "processor/PluginProcessor.h"
#include "processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kv = ostrelo::kv;

namespace
{
// Snapshot of the three user choices, so one EXPECT_EQ compares them all. In these tests
// destination 0 stands for FLAT, and a destination d above 0 is target table row d - 1.
struct Choice
{
    int source;
    int destination;
    bool mode;

    bool operator== (const Choice& o) const
    {
        return source == o.source && destination == o.destination && mode == o.mode;
    }
};

// Lets gtest print a Choice in failure messages; the bool is streamed without boolalpha, so mode
// shows as 0 or 1.
std::ostream& operator<< (std::ostream& os, const Choice& c)
{
    return os << "{source " << c.source << ", destination " << c.destination << ", mode " << c.mode << "}";
}

Choice choiceOf (const KavorinAudioProcessor& p)
{
    return {p.getSourceIndex(), p.getDestinationIndex(), p.isListeningToDestination()};
}

// Sets the choice through the same setters an edit would reach, in the order source, destination,
// mode.
void choose (KavorinAudioProcessor& p, const Choice& c)
{
    p.setSourceIndex (c.source);
    p.setDestinationIndex (c.destination);
    p.setListeningToDestination (c.mode);
}

// Serialises as a host does when saving a project; the block holds JUCE's binary envelope around
// the XML text.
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

// Wraps hand-written XML in the same envelope copyXmlToBinary gives real saves, so each case tests
// how the processor reads the XML rather than the header. A parse failure is reported with EXPECT
// because ASSERT macros need a void function; the empty block returned then is itself unreadable
// input.
juce::MemoryBlock envelope (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// getXmlFromBinary returns null when the bytes hold no valid envelope, so callers ASSERT against
// null before dereferencing.
std::unique_ptr<juce::XmlElement> decode (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Id of a source table row; callers must pass a row inside kSourceProfiles.
juce::String sourceId (int row)
{
    return juce::String::fromUTF8 (kv::kSourceProfiles[(size_t) row].id);
}

// Id of a target table row; for a destination index d above 0 the matching row is d - 1, as in
// targetId (c.destination - 1) below.
juce::String targetId (int row)
{
    return juce::String::fromUTF8 (kv::kTargetProfiles[(size_t) row].id);
}

// Only PARAM children are searched, so an element of another tag with the same id is skipped, and
// the first matching PARAM wins. The "<missing>" text marks absence and reads as 0 through
// getDoubleValue.
juce::String paramValue (const juce::XmlElement& root, const char* id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return "<missing>";
}

// Values go in unescaped and unchecked, so cases can put text such as "abc", "nan" or "1e300"
// where a number belongs.
juce::String params (const juce::String& source, const juce::String& destination, const juce::String& mode)
{
    return "<PARAM id=\"source\" value=\"" + source + "\"/><PARAM id=\"destination\" value=\"" + destination +
           "\"/><PARAM id=\"mode\" value=\"" + mode + "\"/>";
}

// Checks both views of each parameter: the normalised value must stay within 0 to 1, and the raw
// atomic value must be finite even after non-finite input. ASSERT_NE returns only from this helper
// when a parameter is missing.
void expectParametersFiniteAndNormalised (KavorinAudioProcessor& p)
{
    for (const char* id : {"source", "destination", "mode"})
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const float v = parameter->getValue();
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << id << " = " << v;
        const float raw = p.getValueTreeState().getRawParameterValue (id)->load();
        EXPECT_TRUE (std::isfinite (raw)) << id << " raw = " << raw;
    }
}

/** Counts begin/end gestures and value notifications per parameter ID and
    checks that gestures pair up. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Callbacks report only a parameter index, so each listened parameter's index is mapped to its
    // id; an id that resolves to no parameter is not listened to.
    explicit GestureCounter (KavorinAudioProcessor& p) : processor (p)
    {
        for (const char* id : {"source", "destination", "mode"})
            if (auto* parameter = processor.getValueTreeState().getParameter (id))
            {
                parameter->addListener (this);
                ids[parameter->getParameterIndex()] = id;
            }
    }

    // Detaches from each parameter it joined. The tests declare the counter after the processor,
    // so it is destroyed first, while the parameters still exist.
    ~GestureCounter() override
    {
        for (const auto& [index, id] : ids)
            processor.getValueTreeState().getParameter (id)->removeListener (this);
    }

    // Value notifications for parameters outside the map are ignored rather than failed.
    void parameterValueChanged (int index, float) override
    {
        if (ids.count (index) == 1)
            ++values[ids[index]];
    }

    // A gesture on any other parameter fails the test. A begin while one is open, or an end with
    // none open, is reported: begin, end, begin, end passes, while begin, begin fails on the
    // second call.
    void parameterGestureChanged (int index, bool starting) override
    {
        ASSERT_EQ (ids.count (index), 1u) << "gesture on an unexpected parameter " << index;
        auto& open = openGestures[ids[index]];
        if (starting)
        {
            EXPECT_FALSE (open) << ids[index] << ": gesture begun twice";
            open = true;
            ++begun[ids[index]];
        }
        else
        {
            EXPECT_TRUE (open) << ids[index] << ": gesture ended without a beginning";
            open = false;
            ++ended[ids[index]];
        }
    }

    // Yields 0 for an id never seen, without inserting into the map as operator[] would.
    static int count (const std::map<juce::String, int>& counts, const char* id)
    {
        const auto it = counts.find (id);
        return it == counts.end() ? 0 : it->second;
    }

    KavorinAudioProcessor& processor;
    std::map<int, juce::String> ids;
    // Per-id counts of gesture starts, gesture ends and value notifications.
    std::map<juce::String, int> begun, ended, values;
    // Whether a gesture is open right now for each id.
    std::map<juce::String, bool> openGestures;
};

// A state that differs from the defaults everywhere, so "kept" and "reset" are told apart.
constexpr Choice before{7, 9, true};
} // namespace

//==============================================================================
TEST (ProcessorState, FreshInstanceSavesModelIdsAndParameterChildren)
{
    KavorinAudioProcessor p;
    const auto xml = decode (save (p));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getStringAttribute ("kvStateVersion"), "3");
    // The default source row 0 and destination 25 are written as sourceId (0) and targetId (24).
    EXPECT_EQ (xml->getStringAttribute ("sourceModelId"), "sennheiser-hd-600-over-ear-7068c21c");
    EXPECT_EQ (xml->getStringAttribute ("destinationModelId"), "sony-mdr-7506-over-ear-13120e7e");
    EXPECT_EQ (paramValue (*xml, "source").getDoubleValue(), 0.0);
    EXPECT_EQ (paramValue (*xml, "destination").getDoubleValue(), 25.0);
    EXPECT_EQ (paramValue (*xml, "mode").getDoubleValue(), 0.0);
    EXPECT_EQ (xml->getNumChildElements(), 3);
}

// The envelope is a four-byte magic, a four-byte little-endian length, the XML text and a closing
// NUL.
TEST (ProcessorState, BinaryEnvelopeIsJuceMagicSizeAndNulTerminatedXml)
{
    KavorinAudioProcessor p;
    const auto block = save (p);
    // More than 9 bytes leaves room for the 8-byte header, at least one character of text and the
    // NUL.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts the text alone: a 100-byte text makes a 109-byte block whose length
    // field reads 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], '\0');
    // Parsing from offset 8 relies on the trailing NUL to end the string.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8));
    ASSERT_NE (xml, nullptr) << bytes + 8;
    EXPECT_EQ (xml->getTagName(), "STATE");
}

TEST (ProcessorState, RoundTripIntoAFreshInstanceKeepsEveryChoiceAndWritesItsIds)
{
    // The cases cover the first rows with FLAT, the last rows 329 and 408, and the defaults with
    // only mode changed.
    const Choice cases[] = {{0, 0, false}, {42, 300, true}, {329, 408, true}, {17, 1, false}, {0, 25, true}};

    for (const auto& c : cases)
    {
        KavorinAudioProcessor original;
        choose (original, c);
        const auto block = save (original);

        const auto xml = decode (block);
        ASSERT_NE (xml, nullptr);
        // For example, {42, 300, true} must write sourceId (42) and targetId (299).
        EXPECT_EQ (xml->getStringAttribute ("sourceModelId"), sourceId (c.source)) << c;
        EXPECT_EQ (xml->getStringAttribute ("destinationModelId"),
                   c.destination == 0 ? juce::String ("FLAT") : targetId (c.destination - 1))
            << c;

        KavorinAudioProcessor reopened;
        // Clearing the flag first means the check below shows that the restore set it, not
        // construction.
        KavorinAudioProcessorTestProbe::clearProfileDirty (reopened);
        restore (reopened, block);
        EXPECT_EQ (choiceOf (reopened), c);
        EXPECT_TRUE (KavorinAudioProcessorTestProbe::isProfileDirty (reopened)) << c;

        // Saving again reproduces the same bytes: nothing drifts across sessions.
        EXPECT_EQ (save (reopened), block) << c;
    }
}

// Restores the bytes the same instance just saved, so no value differs, yet the profile must still
// be marked dirty.
TEST (ProcessorState, RestoringTheValuesAlreadyHeldStillMarksTheCorrectionStale)
{
    KavorinAudioProcessor p;
    const auto block = save (p);
    KavorinAudioProcessorTestProbe::clearProfileDirty (p);
    restore (p, block);
    EXPECT_TRUE (KavorinAudioProcessorTestProbe::isProfileDirty (p));
}

TEST (ProcessorState, AudioAfterRestoreMatchesAnInstanceGivenTheSameChoiceDirectly)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // The target differs from the defaults in all three fields, so the restored sound cannot match
    // the untouched instance by chance.
    const Choice target{42, 300, true};

    KavorinAudioProcessor saved;
    choose (saved, target);
    const auto state = save (saved);

    // All three are prepared alike: one gets the saved state, one gets the same choice through the
    // setters, and one stays at the defaults to show that the change is audible.
    KavorinAudioProcessor restored, direct, untouched;
    for (auto* p : {&restored, &direct, &untouched})
    {
        p->setPlayConfigDetails (2, 2, rate, blockSize);
        p->prepareToPlay (rate, blockSize);
    }

    // A fixed seed gives the same noise on each run; samples lie in [-0.25, 0.25).
    juce::Random noise (1234);
    juce::MidiBuffer midi;
    // The inputs are made once and shared, so every instance processes identical blocks; 40 blocks
    // of 256 samples at 48 kHz are 10240 samples.
    std::vector<juce::AudioBuffer<float>> inputs;
    for (int b = 0; b < 40; ++b) // about 210 ms: past the 30 ms fade and the 20 ms mode ramp
    {
        juce::AudioBuffer<float> in (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                in.setSample (ch, i, noise.nextFloat() * 0.5f - 0.25f);
        inputs.push_back (in);
    }

    auto run = [&] (KavorinAudioProcessor& p, const juce::AudioBuffer<float>& in)
    {
        // processBlock works in place, so the shared input is copied first.
        juce::AudioBuffer<float> buffer (in);
        p.processBlock (buffer, midi);
        return buffer;
    };

    // Same history before the change, then the change arrives between two blocks.
    for (int b = 0; b < 4; ++b)
        for (auto* p : {&restored, &direct, &untouched})
            run (*p, inputs[(size_t) b]);

    // Both changes land on the same block boundary after four identical blocks, so any fades or
    // ramps start at the same sample.
    restore (restored, state);
    choose (direct, target);

    float largestDifferenceFromUntouched = 0.0f;
    for (size_t b = 4; b < inputs.size(); ++b)
    {
        const auto a = run (restored, inputs[b]);
        const auto d = run (direct, inputs[b]);
        const auto u = run (untouched, inputs[b]);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // Exact float equality: the restore must leave the processor producing
                // sample-identical output to a direct choice. ASSERT stops at the first differing
                // sample instead of flooding the log.
                ASSERT_EQ (a.getSample (ch, i), d.getSample (ch, i)) << "block " << b << " ch " << ch << " i " << i;
                largestDifferenceFromUntouched =
                    std::max (largestDifferenceFromUntouched, std::abs (a.getSample (ch, i) - u.getSample (ch, i)));
            }
    }
    // The restored choice is audible: otherwise matching `direct` would prove nothing.
    EXPECT_GT (largestDifferenceFromUntouched, 1.0e-3f);
}

//==============================================================================
struct RestoreCase
{
    // The name is shown through SCOPED_TRACE, the XML text is wrapped by envelope, and expected is
    // the choice the restore must produce.
    const char* name;
    juce::String xml;
    Choice expected;
};

TEST (ProcessorState, RestoresByIdOlderFormAndRepairsBadValues)
{
    // Current form: version 3 with both model ids; the PARAM children follow.
    const auto ids = [] (const juce::String& source, const juce::String& destination) {
        return "<STATE kvStateVersion=\"3\" sourceModelId=\"" + source + "\" destinationModelId=\"" + destination +
               "\">";
    };
    // Older form: fractional source and destination attributes, with no version and no ids.
    const auto older = [] (const juce::String& source, const juce::String& destination)
    { return "<STATE source=\"" + source + "\" destination=\"" + destination + "\">"; };
    const juce::String end = "</STATE>";

    // Worked examples of the rules the cases fix. Ids that are found win over PARAM values, so
    // sourceId (120) with targetId (200) gives {120, 201} whatever the PARAM says. The older form
    // multiplies by 99 and 200 and rounds: 0.505 gives 49.995 and then 50, and 0.0125 gives 2.5
    // and then 3. PARAM values clamp to 0..329 and 0..408, and nan falls back to the defaults {0,
    // 25, false}.
    const RestoreCase cases[] = {
        {"FLAT wins over the PARAM child", ids (sourceId (3), "FLAT") + params ("3", "57", "1") + end, {3, 0, true}},
        {"ids of rows that moved restore at their new rows",
         ids (sourceId (120), targetId (200)) + params ("3", "10", "0") + end,
         {120, 201, false}},
        {"an unknown source id keeps the PARAM value",
         ids ("no-such-model-1234", targetId (5)) + params ("44", "1", "1") + end,
         {44, 6, true}},
        {"an unknown destination id keeps the PARAM value",
         ids (sourceId (2), "removed-model") + params ("0", "77", "0") + end,
         {2, 77, false}},
        {"ids compare case-sensitively",
         ids (sourceId (9).toUpperCase(), "flat") + params ("11", "12", "0") + end,
         {11, 12, false}},
        {"older form scales by 99 and 200", older ("0.5", "1.0") + params ("3", "4", "1") + end, {50, 200, true}},
        {"older form rounds halves away from zero",
         older ("0.505", "0.0125") + params ("0", "0", "0") + end,
         {50, 3, false}},
        {"older form clamps to 99 and 200, not to the table sizes",
         older ("2", "7.5") + params ("0", "0", "0") + end,
         {99, 200, false}},
        {"older form negative values give 0", older ("-0.3", "-1") + params ("5", "5", "0") + end, {0, 0, false}},
        {"empty id attributes mean the older form",
         "<STATE sourceModelId=\"\" destinationModelId=\"\" source=\"0.25\" destination=\"0.5\">" +
             params ("1", "2", "0") + end,
         {25, 100, false}},
        {"no ids and no older attributes give source 0 and FLAT",
         "<STATE>" + params ("12", "40", "1") + end,
         {0, 0, true}},
        {"older-form text that is not a number reads as 0",
         older ("abc", "x1") + params ("8", "8", "0") + end,
         {0, 0, false}},
        {"older-form nan reads as 0, inf clamps", older ("nan", "inf") + params ("8", "8", "0") + end, {0, 200, false}},
        {"older-form huge and -inf values clamp",
         older ("1e400", "-inf") + params ("8", "8", "0") + end,
         {99, 0, false}},
        {"PARAM text reads as 0 when the id is unknown",
         ids ("gone", "gone") + params ("abc", "xyz", "abc") + end,
         {0, 0, false}},
        {"huge PARAM values clamp to the last choice",
         ids ("gone", "gone") + params ("1e30", "9999999", "1e300") + end,
         {329, 408, true}},
        {"negative PARAM values clamp to the first choice",
         ids ("gone", "gone") + params ("-5", "-1e30", "-2") + end,
         {0, 0, false}},
        {"non-finite PARAM values fall back to the defaults",
         ids ("gone", "gone") + params ("nan", "nan", "nan") + end,
         {0, 25, false}},
        {"infinite PARAM values clamp", ids ("gone", "gone") + params ("inf", "-inf", "inf") + end, {329, 0, true}},
        {"missing PARAM children give the defaults", ids ("gone", "gone") + end, {0, 25, false}},
        {"a missing mode child gives mode off",
         ids (sourceId (4), targetId (4)) + "<PARAM id=\"source\" value=\"1\"/>" + end,
         {4, 5, false}},
        {"of repeated attributes the first counts",
         "<STATE sourceModelId=\"" + sourceId (30) + "\" sourceModelId=\"" + sourceId (31) +
             "\" destinationModelId=\"FLAT\"><PARAM id=\"mode\" value=\"0\" value=\"1\"/><PARAM id=\"source\" "
             "id=\"mode\" value=\"5\"/></STATE>",
         {30, 0, false}},
        {"other children with a parameter's id do not hide its PARAM value",
         ids (sourceId (6), "FLAT") + "<EXTRA id=\"mode\" value=\"nan\"/>" + params ("6", "3", "1") + end,
         {6, 0, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KavorinAudioProcessor p;
        // Starting from `before`, which differs from the defaults in every field, shows whether a
        // restore reset a field or left it alone.
        choose (p, before);
        // Cleared so that the check below shows this restore marked the profile.
        KavorinAudioProcessorTestProbe::clearProfileDirty (p);

        restore (p, envelope (c.xml));

        EXPECT_EQ (choiceOf (p), c.expected);
        EXPECT_TRUE (KavorinAudioProcessorTestProbe::isProfileDirty (p));
        expectParametersFiniteAndNormalised (p);

        // The next save writes the current ids and version over whatever came in.
        const auto xml = decode (save (p));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("kvStateVersion"), "3");
        // The saved ids follow the restored rows, not the incoming attributes: the unknown
        // "no-such-model-1234" source, restored to row 44 from its PARAM, saves sourceId (44).
        EXPECT_EQ (xml->getStringAttribute ("sourceModelId"), sourceId (c.expected.source));
        EXPECT_EQ (xml->getStringAttribute ("destinationModelId"),
                   c.expected.destination == 0 ? juce::String ("FLAT") : targetId (c.expected.destination - 1));
        // PARAM values must be finite even after nan or inf came in.
        for (const char* id : {"source", "destination", "mode"})
            EXPECT_TRUE (std::isfinite (paramValue (*xml, id).getDoubleValue())) << id << " " << paramValue (*xml, id);

        // What was heard is what a reopened project gets.
        KavorinAudioProcessor reopened;
        // Restoring the re-saved bytes into a new instance must give the same choice, so repaired
        // values survive a second session.
        restore (reopened, save (p));
        EXPECT_EQ (choiceOf (reopened), c.expected);
    }
}

TEST (ProcessorState, UnreadableOrForeignBytesChangeNothing)
{
    KavorinAudioProcessor reference;
    choose (reference, before);
    // Each case must leave its instance saving exactly these bytes; that holds because every
    // instance starts from the same choose (before).
    const auto valid = save (reference);

    // Raw bytes for the shortest inputs; each int is narrowed to char.
    auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (int v : values)
        {
            const auto byte = (char) v;
            block.append (&byte, 1);
        }
        return block;
    };
    // Lets a case write any magic and length, including ones that disagree with the body; the
    // inner scope ends the stream before the block is returned.
    auto withHeader = [] (juce::uint32 magic, juce::uint32 length, const juce::String& body)
    {
        juce::MemoryBlock block;
        {
            juce::MemoryOutputStream out (block, false);
            out.writeInt ((int) magic);
            out.writeInt ((int) length);
            out << body;
        }
        return block;
    };
    // Text that JUCE's own reader cannot take goes into the envelope unparsed.
    auto unparsed = [] (const juce::String& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // Writes the magic, a length that counts the NUL, then the raw text with its NUL, with no
        // parse step in between.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        out.flush();
        return block;
    };
    // Keeps the first size bytes of the valid save, so size must not exceed it. lastValueAt below
    // is the offset of the first character inside the last value attribute: 8 header bytes, plus
    // the attribute's index in the text, plus the 7 characters of value=". Cutting at lastValueAt
    // + 2 keeps two characters of that value.
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (valid.getData(), size); };
    // JUCE's parser forgives a cut-off closing tag, so cut where data would be lost.
    const auto lastValueAt =
        (size_t) (8 + juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8).lastIndexOf ("value=\"") +
                  7);

    // 4096 seeded bytes, the same on every run.
    juce::MemoryBlock randomBytes;
    juce::Random random (42);
    for (int i = 0; i < 4096; ++i)
    {
        const auto b = (char) random.nextInt (256);
        randomBytes.append (&b, 1);
    }

    // Chooses source row 100 and FLAT, both unlike `before`, so accepting this text would show in
    // the choice.
    const juce::String stateWithIds = "<STATE sourceModelId=\"" + sourceId (100) + "\" destinationModelId=\"FLAT\"/>";
    // A state re-encoded as Latin-1: "\xe9" starts a three-byte sequence that isn't there.
    juce::MemoryBlock latin1State;
    {
        const std::string xml = "<STATE note=\"\xe9tait une fois\" sourceModelId=\"" + sourceId (100).toStdString() +
                                "\" destinationModelId=\"FLAT\">" + params ("100", "0", "0").toStdString() + "</STATE>";
        juce::MemoryOutputStream out (latin1State, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
    }

    // 0x80000000 read as a signed int is negative, and 12 bytes leave four bytes of text after the
    // header. The FOO and lowercase state roots wrap valid content, so they can fail only on the
    // root tag name.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        {"empty", {}},
        {"one byte", bytes ({0x56})},
        {"header only", withHeader (0x21324356, 0, {})},
        {"magic only", bytes ({0x56, 0x43, 0x32, 0x21})},
        {"random bytes", randomBytes},
        {"truncated after the header", truncated (12)},
        {"truncated in the middle", truncated (valid.getSize() / 2)},
        {"truncated inside the last value", truncated (lastValueAt + 2)},
        {"wrong magic", withHeader (0x21324357, 200, stateWithIds)},
        {"zero length", withHeader (0x21324356, 0, stateWithIds)},
        {"negative length", withHeader (0x21324356, 0x80000000u, stateWithIds)},
        {"xml text without the envelope",
         juce::MemoryBlock (stateWithIds.toRawUTF8(), stateWithIds.getNumBytesAsUTF8())},
        {"garbage inside the envelope", withHeader (0x21324356, 40, "<STATE sourceModelId=\"x\" <<>> &&& \"")},
        {"foreign root", envelope ("<FOO sourceModelId=\"" + sourceId (100) + "\" destinationModelId=\"FLAT\">" +
                                   params ("100", "0", "0") + "</FOO>")},
        {"root differing only in case",
         envelope ("<state sourceModelId=\"" + sourceId (100) + "\" destinationModelId=\"FLAT\">" +
                   params ("100", "0", "0") + "</state>")},
        {"text that is not UTF-8", latin1State},
        {"a PARAM element as the root", envelope ("<PARAM id=\"source\" value=\"100\"/>")},
        // JUCE's reader would loop for ever on an instruction followed by text inside an element.
        {"an instruction inside the state",
         unparsed ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE sourceModelId=\"" + sourceId (100) +
                   "\" destinationModelId=\"FLAT\">" + params ("100", "0", "0") + "<?x?>text</STATE>")},
        {"a second declaration after the root",
         unparsed ("<STATE sourceModelId=\"" + sourceId (100) + "\" destinationModelId=\"FLAT\"><?xml?>]</STATE>")},
    };

    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        KavorinAudioProcessor p;
        choose (p, before);
        KavorinAudioProcessorTestProbe::clearProfileDirty (p);
        // Listening starts after choose (before), so any gesture counted comes from the restore.
        GestureCounter gestures (p);

        restore (p, block);

        // A rejected block must change nothing: the same choice, no dirty flag, no gesture and a
        // byte-identical save.
        EXPECT_EQ (choiceOf (p), before);
        EXPECT_FALSE (KavorinAudioProcessorTestProbe::isProfileDirty (p));
        EXPECT_TRUE (gestures.begun.empty());
        EXPECT_EQ (save (p), valid);
    }

    KavorinAudioProcessor p;
    choose (p, before);
    // A null pointer with a nonzero size must also leave the choice untouched.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (choiceOf (p), before);
}

TEST (ProcessorState, ARestoreTellsTheHostTheValuesWithoutAnyGesture)
{
    // Shadows the outer RestoreCase within this test only.
    struct RestoreCase
    {
        const char* name;
        juce::String xml;
        Choice restored;
    };
    // In the older-form case, 0.1 * 99 = 9.9 rounds to 10 and 0.2 * 200 = 40; with no attributes
    // at all the restore gives source 0 and FLAT.
    const RestoreCase cases[] = {
        {"ids found",
         "<STATE sourceModelId=\"" + sourceId (10) + "\" destinationModelId=\"" + targetId (10) + "\">" +
             params ("0", "0", "0") + "</STATE>",
         {10, 11, false}},
        {"FLAT", "<STATE sourceModelId=\"" + sourceId (10) + "\" destinationModelId=\"FLAT\"/>", {10, 0, false}},
        {"unknown ids keep the PARAM values",
         "<STATE sourceModelId=\"gone\" destinationModelId=\"gone\">" + params ("1", "2", "1") + "</STATE>",
         {1, 2, true}},
        {"older form", "<STATE source=\"0.1\" destination=\"0.2\"/>", {10, 40, false}},
        {"no attributes at all", "<STATE/>", {0, 0, false}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KavorinAudioProcessor p;
        choose (p, before);
        // The dirty flag is not cleared here; this test checks only what the host is told.
        GestureCounter gestures (p);

        restore (p, envelope (c.xml));

        EXPECT_EQ (choiceOf (p), c.restored);
        EXPECT_TRUE (gestures.begun.empty()) << "a restore is no edit of the user's";
        EXPECT_TRUE (gestures.ended.empty());
        // The host hears of every value that changed, so its view matches.
        EXPECT_EQ (gestures.count (gestures.values, "source") > 0, c.restored.source != before.source);
        EXPECT_EQ (gestures.count (gestures.values, "destination") > 0, c.restored.destination != before.destination);
        EXPECT_EQ (gestures.count (gestures.values, "mode") > 0, c.restored.mode != before.mode);
    }
}
