// The mends applied to the Turtle files JUCE's LV2 helper writes.
#include "Lv2Metadata.h"

#include <gtest/gtest.h>

#include <regex>

using namespace kavorin_lv2;

namespace
{
// The helper's layout, cut down: a three-way choice, a toggle, the plug-in
// with one control port.
const std::string helperDsp = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix plug:  <https://maker.example/p/lv2:> .\n"
                              "\n"
                              "plug:choice\n"
                              "\ta lv2:Parameter ;\n"
                              "\trdfs:label \"Choice\" ;\n"
                              "\trdfs:range atom:Float ;\n"
                              "\tlv2:default 1 ;\n"
                              "\tlv2:minimum 0 ;\n"
                              "\tlv2:maximum 2\t ;\n"
                              "\tlv2:portProperty lv2:enumeration ;\n"
                              "\tlv2:scalePoint [\n"
                              "\t\trdfs:label \"First\" ;\n"
                              "\t\trdf:value 0 ;\n"
                              "\t], [\n"
                              "\t\trdfs:label \"Second . Model\" ;\n"
                              "\t\trdf:value 0.5 ;\n"
                              "\t], [\n"
                              "\t\trdfs:label \"Third\" ;\n"
                              "\t\trdf:value 1 ;\n"
                              "\t] .\n"
                              "\n"
                              "plug:toggle\n"
                              "\ta lv2:Parameter ;\n"
                              "\trdfs:label \"Toggle\" ;\n"
                              "\trdfs:range atom:Float ;\n"
                              "\tlv2:default 0 ;\n"
                              "\tlv2:minimum 0 ;\n"
                              "\tlv2:maximum 1\t ;\n"
                              "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n"
                              "\tlv2:scalePoint [\n"
                              "\t\trdfs:label \"Off\" ;\n"
                              "\t\trdf:value 0 ;\n"
                              "\t], [\n"
                              "\t\trdfs:label \"On\" ;\n"
                              "\t\trdf:value 1 ;\n"
                              "\t] .\n"
                              "\n"
                              "<https://maker.example/p/lv2>\n"
                              "\ta lv2:Plugin ;\n"
                              "\tdoap:name \"P\" ;\n"
                              "\tdoap:maintainer [\n"
                              "\t\ta foaf:Person ;\n"
                              "\t\tfoaf:name \"Maker\" ;\n"
                              "\t\tfoaf:mbox <> ;\n"
                              "\t] ;\n"
                              "\tlv2:port [\n"
                              "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional ;\n"
                              "\t] .\n";

// Collects the text after each "rdf:value " up to a blank or semicolon, in file order; the
// unmended helperDsp gives 0, 0.5, 1, 0, 1.
std::vector<std::string> valuesIn (const std::string& ttl)
{
    std::vector<std::string> values;
    const std::regex value ("rdf:value ([^ ;]+) ;");
    for (auto it = std::sregex_iterator (ttl.begin(), ttl.end(), value); it != std::sregex_iterator(); ++it)
        values.push_back ((*it)[1]);
    return values;
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t count (const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}

// Replaces only the first occurrence; missing text fails the test without stopping it and returns
// the text unchanged, so the remaining cases still run.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

TEST (Lv2PluginDescription, ScalePointsCarryTheValuesTheirLabelsName)
{
    const auto mended = mendPluginDescription (helperDsp, "support@maker.example");

    // The choice spans 0 to 2 with three points, so its 0, 0.5, 1 must become 0, 1, 2, one per
    // integer of the range, while the toggle's 0, 1 already fit its 0 to 1 range.
    EXPECT_EQ (valuesIn (mended), (std::vector<std::string>{"0", "1", "2", "0", "1"}));
    // Labels keep their order, so label k still names value k.
    EXPECT_LT (mended.find ("\"First\""), mended.find ("\"Second . Model\""));
    EXPECT_LT (mended.find ("\"Second . Model\""), mended.find ("\"Third\""));
    // The third label now carries 2, the choice's maximum.
    EXPECT_NE (mended.find ("\t\trdfs:label \"Third\" ;\n\t\trdf:value 2 ;\n"), std::string::npos);
}

TEST (Lv2PluginDescription, DropsPortPropertiesFromParametersOnly)
{
    const auto mended = mendPluginDescription (helperDsp, "support@maker.example");

    // helperDsp has three portProperty lines (choice, toggle, port); only the plug-in port's line
    // may survive.
    EXPECT_EQ (count (mended, "lv2:portProperty"), 1u);
    EXPECT_NE (mended.find ("\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional ;"), std::string::npos);
    // With the choice's portProperty line gone, its maximum is followed directly by the scale
    // points, and the tab-blank before ";" is kept.
    EXPECT_NE (mended.find ("\tlv2:maximum 2\t ;\n\tlv2:scalePoint [\n"), std::string::npos);
}

TEST (Lv2PluginDescription, MakesThePluginAProjectWithAMailtoMaintainer)
{
    const auto mended = mendPluginDescription (helperDsp, "support@maker.example");

    // doap:Project joins the plug-in's existing type list instead of starting a second "a"
    // statement.
    EXPECT_NE (mended.find ("<https://maker.example/p/lv2>\n\ta lv2:Plugin , doap:Project ;\n"), std::string::npos);
    // The empty <> mailbox is filled with a mailto IRI built from the address argument.
    EXPECT_NE (mended.find ("\t\tfoaf:mbox <mailto:support@maker.example> ;\n"), std::string::npos);
    // Exactly one mailbox: the existing one is filled in, and none is added.
    EXPECT_EQ (count (mended, "foaf:mbox"), 1u);
}

TEST (Lv2PluginDescription, MendingTwiceChangesNothingMore)
{
    const auto once = mendPluginDescription (helperDsp, "support@maker.example");
    // Mending its own output must return that output byte for byte.
    EXPECT_EQ (mendPluginDescription (once, "support@maker.example"), once);
    // An address given before is replaced, not doubled.
    EXPECT_NE (mendPluginDescription (once, "other@maker.example").find ("<mailto:other@maker.example>"),
               std::string::npos);
}

TEST (Lv2PluginDescription, RefusesWhatItCannotMendSafely)
{
    struct Case
    {
        const char* what;
        std::string ttl;
        std::string email;
    };
    // Each case changes one thing from helperDsp: maximum 3 with three points would need four
    // integers 0 to 3; a maximum of 2.5 has no integer steps; dropping the last four characters
    // removes "] .\n", leaving the plug-in statement open; cutting before the plug-in IRI leaves
    // only the parameters.
    const Case cases[] = {
        {"a scale point too few", replaced (helperDsp, "\tlv2:maximum 2\t ;", "\tlv2:maximum 3\t ;"), "a@b.example"},
        {"a fractional range", replaced (helperDsp, "\tlv2:maximum 2\t ;", "\tlv2:maximum 2.5\t ;"), "a@b.example"},
        {"no maintainer address", replaced (helperDsp, "\t\tfoaf:mbox <> ;\n", ""), "a@b.example"},
        {"an unterminated statement", helperDsp.substr (0, helperDsp.size() - 4), "a@b.example"},
        {"no plug-in", helperDsp.substr (0, helperDsp.find ("<https://maker.example/p/lv2>\n")), "a@b.example"},
        {"an address with an IRI delimiter", helperDsp, "a>b@c.example"},
        {"an address without a domain", helperDsp, "support@"},
        {"an address with a blank", helperDsp, "sup port@maker.example"},
    };

    // `what` names the case that did not throw.
    for (const auto& c : cases)
        EXPECT_THROW (mendPluginDescription (c.ttl, c.email), Lv2MetadataError) << c.what;
}

// One identifier is in the wrong list: ui:noUserResize is dropped from extensionData and
// opts:interface from optionalFeature, and the item that is now last takes the list's terminator.
TEST (Lv2UiDescription, MovesFeaturesAndExtensionDataToTheirOwnLists)
{
    const std::string helperUi = "<https://maker.example/p/lv2:UI>\n"
                                 "\tlv2:extensionData\n"
                                 "\t\tui:idleInterface ,\n"
                                 "\t\topts:interface ,\n"
                                 "\t\tui:noUserResize ,\n"
                                 "\t\tui:resize ;\n"
                                 "\n"
                                 "\tlv2:optionalFeature\n"
                                 "\t\tui:noUserResize ,\n"
                                 "\t\topts:options ,\n"
                                 "\t\topts:interface ;\n"
                                 "\n"
                                 "\topts:supportedOption\n"
                                 "\t\tui:scaleFactor .\n";

    // The rest of the text, supportedOption included, must come through unchanged.
    const auto mended = mendUiDescription (helperUi);
    EXPECT_EQ (mended, "<https://maker.example/p/lv2:UI>\n"
                       "\tlv2:extensionData\n"
                       "\t\tui:idleInterface ,\n"
                       "\t\topts:interface ,\n"
                       "\t\tui:resize ;\n"
                       "\n"
                       "\tlv2:optionalFeature\n"
                       "\t\tui:noUserResize ,\n"
                       "\t\topts:options ;\n"
                       "\n"
                       "\topts:supportedOption\n"
                       "\t\tui:scaleFactor .\n");
    // Mending its own output must change nothing.
    EXPECT_EQ (mendUiDescription (mended), mended);
    // A requiredFeature list is refused with Lv2MetadataError.
    EXPECT_THROW (mendUiDescription ("<x>\n\tlv2:requiredFeature\n\t\turid:map .\n"), Lv2MetadataError);
}

TEST (Lv2Manifest, DescribesTheProgramStateKeyOnce)
{
    const std::string helperManifest = "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                       "\n"
                                       "<https://maker.example/p/lv2:preset1>\n"
                                       "\ta pset:Preset ;\n"
                                       "\tstate:state [ <https://maker.example/p/lv2:Program> \"0\"^^xsd:int ; ] .\n";

    // A preset's state uses the Program key, so a description of that key is appended.
    const auto mended = mendManifest (helperManifest);
    // The helper's text is kept whole as a prefix; the mend only appends to it.
    EXPECT_EQ (mended.substr (0, helperManifest.size()), helperManifest);
    EXPECT_NE (mended.find ("\n<https://maker.example/p/lv2:Program>\n"
                            "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
                            "\trdfs:label \"program\" ;\n"),
               std::string::npos);
    // Mending again must not append the description a second time.
    EXPECT_EQ (mendManifest (mended), mended);

    const std::string withoutPresets = "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    // With no preset and no Program key, there is nothing to describe and the text stays as it is.
    EXPECT_EQ (mendManifest (withoutPresets), withoutPresets);
}
