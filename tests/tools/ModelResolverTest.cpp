// Naming a model as a person types it: id, "flat", full name, or search words.
#include "catalogue/ModelResolver.h"
#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace kv = ostrelo::kv;
using Outcome = kv::ModelResolution::Outcome;

namespace
{
// Returns the first index whose label matches ignoring case, or -1 if none does; among same-named
// twins, this is the index resolveModel must pick.
int firstIndexWithLabel (kv::ModelSide side, std::string_view label)
{
    for (int i = kv::firstModelIndex (side); i <= kv::lastModelIndex (side); ++i)
        if (kv::modeltext::equalsIgnoreCase (kv::labelForResult (side, i), label))
            return i;
    return -1;
}
} // namespace

TEST (ModelResolver, EveryModelIsReachedByItsIdAndByItsName)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
        for (int i = kv::firstModelIndex (side); i <= kv::lastModelIndex (side); ++i)
        {
            // Ids are tried for every choice from first to last on both sides, FLAT included.
            const auto byId = kv::resolveModel (side, kv::modelIdForResult (side, i));
            EXPECT_EQ (byId.outcome, Outcome::found) << kv::modelIdForResult (side, i);
            EXPECT_EQ (byId.index, i) << kv::modelIdForResult (side, i);

            // A full name wins over the search even where it also occurs inside
            // longer names; twins with one name resolve to the first.
            const std::string label = kv::labelForResult (side, i);
            const auto byName = kv::resolveModel (side, label);
            EXPECT_EQ (byName.outcome, Outcome::found) << label;
            // Twins sharing a label resolve to the first of them, not to i.
            EXPECT_EQ (byName.index, firstIndexWithLabel (side, label)) << label;
        }
}

TEST (ModelResolver, ResolvesTypedNames)
{
    const int hd600 = firstIndexWithLabel (kv::ModelSide::source, "Sennheiser HD 600");
    const int mdr7506 = firstIndexWithLabel (kv::ModelSide::destination, "Sony MDR-7506");
    const int wh1000xm4 = firstIndexWithLabel (kv::ModelSide::destination, "Sony WH-1000XM4");
    // ASSERT stops the test here, because the table below needs these indices; destination 0 is
    // FLAT, so a real destination model is at least 1.
    ASSERT_GE (hd600, 0);
    ASSERT_GE (mdr7506, 1);
    ASSERT_GE (wh1000xm4, 1);

    struct Case
    {
        kv::ModelSide side;
        const char* text;
        Outcome outcome;
        int index;
    };
    // The "#" cases show the ranges: source choices 0 to 329 and destination 0 to 408, and only
    // plain digits directly after "#" count.
    const Case cases[] = {
        {kv::ModelSide::source, "hd 600", Outcome::found, hd600},
        {kv::ModelSide::source, "600 HD", Outcome::found, hd600},
        {kv::ModelSide::source, "  sennheiser hd 600\t", Outcome::found, hd600},
        {kv::ModelSide::destination, "mdr-7506", Outcome::found, mdr7506},
        {kv::ModelSide::destination, "flat", Outcome::found, 0},
        {kv::ModelSide::destination, " FLAT ", Outcome::found, 0},
        {kv::ModelSide::destination, "Flat", Outcome::found, 0},
        {kv::ModelSide::source, "flat", Outcome::notFound, -1},
        {kv::ModelSide::source, "", Outcome::notFound, -1},
        {kv::ModelSide::source, "   ", Outcome::notFound, -1},
        {kv::ModelSide::source, "no such headphones", Outcome::notFound, -1},
        // Ids compare exactly, as in saved state.
        {kv::ModelSide::source, "SENNHEISER-HD-600-OVER-EAR-7068C21C", Outcome::notFound, -1},
        // Spaces, hyphens and case do not matter in names and words.
        {kv::ModelSide::source, "hd600", Outcome::found, hd600},
        {kv::ModelSide::source, "HD-600", Outcome::found, hd600},
        {kv::ModelSide::source, "sennheiserhd600", Outcome::found, hd600},
        {kv::ModelSide::destination, "mdr7506", Outcome::found, mdr7506},
        {kv::ModelSide::destination, "sony mdr 7506", Outcome::found, mdr7506},
        {kv::ModelSide::destination, "wh1000xm4", Outcome::found, wh1000xm4},
        {kv::ModelSide::destination, "WH-1000-XM4", Outcome::found, wh1000xm4},
        // Host parameter numbers: the choice index, destination 0 being FLAT.
        {kv::ModelSide::destination, "#25", Outcome::found, 25},
        {kv::ModelSide::destination, " #25 ", Outcome::found, 25},
        {kv::ModelSide::destination, "#0", Outcome::found, 0},
        {kv::ModelSide::destination, "#408", Outcome::found, 408},
        {kv::ModelSide::destination, "#409", Outcome::notFound, -1},
        {kv::ModelSide::source, "#0", Outcome::found, 0},
        {kv::ModelSide::source, "#329", Outcome::found, 329},
        {kv::ModelSide::source, "#330", Outcome::notFound, -1},
        {kv::ModelSide::source, "#", Outcome::notFound, -1},
        {kv::ModelSide::source, "#-1", Outcome::notFound, -1},
        {kv::ModelSide::source, "#2a", Outcome::notFound, -1},
        {kv::ModelSide::source, "# 25", Outcome::notFound, -1},
    };

    for (const auto& c : cases)
    {
        const auto r = kv::resolveModel (c.side, c.text);
        EXPECT_EQ (r.outcome, c.outcome) << '"' << c.text << '"';
        EXPECT_EQ (r.index, c.index) << '"' << c.text << '"';
        // Candidates are filled only for an ambiguous outcome, never alongside found or notFound.
        EXPECT_TRUE (r.candidates.empty() || r.outcome == Outcome::ambiguous) << c.text;
    }
}

TEST (ModelResolver, SeveralMatchesAreListedInTheSearchsOrder)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
        for (const char* words : {"sony", "hd", "sennheiser hd 6"})
        {
            const auto r = kv::resolveModel (side, words);
            EXPECT_EQ (r.outcome, Outcome::ambiguous) << words;
            EXPECT_EQ (r.index, -1) << words;
            // The candidates must be exactly the loose search with an empty third argument, in the
            // same order.
            EXPECT_EQ (r.candidates, kv::searchModelsLoosely (side, words, {})) << words;
            EXPECT_GT (r.candidates.size(), 1u) << words;
        }
}

TEST (ModelResolver, EveryModelIsReachedByItsNameRunTogether)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
    {
        // Keyed by loose form: two different labels with one loose form would make the
        // run-together spelling ambiguous, so a collision is allowed only between twins with the
        // same label.
        std::map<std::u32string, std::string> labelByLooseForm;
        for (int i = kv::firstModelIndex (side); i <= kv::lastModelIndex (side); ++i)
        {
            const std::string label = kv::labelForResult (side, i);
            // Run together, names must stay apart, or one would hide another.
            const auto [it, fresh] = labelByLooseForm.emplace (kv::looseForm (label), label);
            EXPECT_TRUE (fresh || kv::modeltext::equalsIgnoreCase (it->second, label)) << label << " / " << it->second;

            // Drops blanks and hyphens and lowers ASCII letters byte by byte, so "Sony MDR-7506"
            // is typed as "sonymdr7506".
            std::string typed;
            for (const char c : label)
                if (c != ' ' && c != '-')
                    typed += (char) std::tolower ((unsigned char) c);
            const auto r = kv::resolveModel (side, typed);
            EXPECT_EQ (r.outcome, Outcome::found) << typed;
            EXPECT_EQ (r.index, firstIndexWithLabel (side, label)) << typed;
        }
    }
}

TEST (ModelResolver, LooseWordsFindAtLeastWhatThePickerFinds)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
        for (const char* words : {"sony", "hd 6", "audio-technica m", "1000", "pro x", "røde", "ath m50x"})
        {
            const auto strict = kv::searchModels (side, words, {});
            const auto loose = kv::searchModelsLoosely (side, words, {});
            // Every index the strict search finds must also be in the loose results; the loose
            // search may find more.
            for (const int index : strict)
                EXPECT_NE (std::find (loose.begin(), loose.end(), index), loose.end())
                    << words << ": " << kv::labelForResult (side, index);
        }

    // Plain numbers stay words: "25" is whatever names contain 25, not choice 25.
    const auto r = kv::resolveModel (kv::ModelSide::destination, "25");
    const auto search = kv::searchModelsLoosely (kv::ModelSide::destination, "25", {});
    // A single loose hit must be found with that index; otherwise the candidates must equal the
    // search, including an empty search with no candidates.
    if (search.size() == 1)
        EXPECT_EQ (r.index, search.front());
    else
        EXPECT_EQ (r.candidates, search);
}
