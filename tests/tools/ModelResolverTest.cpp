// Naming a model as a person types it: id, "flat", full name, or search words.
#include "catalogue/ModelResolver.h"
#include "catalogue/HeadphoneCatalogue.h"

#include <gtest/gtest.h>

namespace kv = ostrelo::kv;
using Outcome = kv::ModelResolution::Outcome;

namespace
{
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
            const auto byId = kv::resolveModel (side, kv::modelIdForResult (side, i));
            EXPECT_EQ (byId.outcome, Outcome::found) << kv::modelIdForResult (side, i);
            EXPECT_EQ (byId.index, i) << kv::modelIdForResult (side, i);

            // A full name wins over the search even where it also occurs inside
            // longer names; twins with one name resolve to the first.
            const std::string label = kv::labelForResult (side, i);
            const auto byName = kv::resolveModel (side, label);
            EXPECT_EQ (byName.outcome, Outcome::found) << label;
            EXPECT_EQ (byName.index, firstIndexWithLabel (side, label)) << label;
        }
}

TEST (ModelResolver, ResolvesTypedNames)
{
    const int hd600 = firstIndexWithLabel (kv::ModelSide::source, "Sennheiser HD 600");
    const int mdr7506 = firstIndexWithLabel (kv::ModelSide::destination, "Sony MDR-7506");
    ASSERT_GE (hd600, 0);
    ASSERT_GE (mdr7506, 1);

    struct Case
    {
        kv::ModelSide side;
        const char* text;
        Outcome outcome;
        int index;
    };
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
    };

    for (const auto& c : cases)
    {
        const auto r = kv::resolveModel (c.side, c.text);
        EXPECT_EQ (r.outcome, c.outcome) << '"' << c.text << '"';
        EXPECT_EQ (r.index, c.index) << '"' << c.text << '"';
        EXPECT_TRUE (r.candidates.empty() || r.outcome == Outcome::ambiguous) << c.text;
    }
}

TEST (ModelResolver, SeveralMatchesAreListedInThePickersOrder)
{
    for (const auto side : {kv::ModelSide::source, kv::ModelSide::destination})
        for (const char* words : {"sony", "hd", "sennheiser hd 6"})
        {
            const auto r = kv::resolveModel (side, words);
            EXPECT_EQ (r.outcome, Outcome::ambiguous) << words;
            EXPECT_EQ (r.index, -1) << words;
            EXPECT_EQ (r.candidates, kv::searchModels (side, words, {})) << words;
            EXPECT_GT (r.candidates.size(), 1u) << words;
        }
}
