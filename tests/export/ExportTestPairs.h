/*
 * Gives the export tests one shared list of source and destination model pairs, the export input
 * for each pair, and a way to read an exported file as text. A pair holds an index on each model
 * side: indexOf finds an index by its label, nameOf turns it back into a name, and inputFor runs
 * the processor's correction for the pair before wrapping it with those names. The random pairs
 * come from a fixed seed, so every run checks the same list.
 */
#pragma once

#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ModelSearch.h"
#include "export/CorrectionExport.h"
#include "processor/PluginProcessor.h"

#include <random>
#include <string>
#include <vector>

namespace export_pairs
{

namespace kv = ostrelo::kv;

struct Pair
{
    int source, destination;
};

// Scans every index up to lastModelIndex and needs an exact label match; with none it returns -1.
inline int indexOf (kv::ModelSide side, const char* name)
{
    for (int i = 0; i <= kv::lastModelIndex (side); ++i)
        if (std::string (kv::labelForResult (side, i)) == name)
            return i;
    return -1;
}

inline std::string nameOf (kv::ModelSide side, int index)
{
    // Destination index 0 is the flat result, which is named by kFlatResultBrand instead of a
    // label.
    return side == kv::ModelSide::destination && index == 0 ? kv::kFlatResultBrand : kv::labelForResult (side, index);
}

/** The pairs the formats are checked on: the worked examples, a listening
    reference, a pair at the gain limits, the same model on both sides and
    seeded random pairs of measured models. */
inline std::vector<Pair> checkedPairs()
{
    using kv::ModelSide;
    const int hd600 = indexOf (ModelSide::source, "Sennheiser HD 600");
    std::vector<Pair> pairs{
        {hd600, 0},
        {hd600, indexOf (ModelSide::destination, "Sony MDR-7506")},
        {hd600, indexOf (ModelSide::destination, "Apple AirPods Pro 2")},
        {indexOf (ModelSide::source, "Sennheiser ACCENTUM"), indexOf (ModelSide::destination, "Sennheiser HD 660S2")},
        {hd600, indexOf (ModelSide::destination, "Sennheiser HD 600")}};
    // Seed 16 makes the draws, and so any failure, repeat from run to run.
    std::mt19937 rng (16);
    while (pairs.size() < 40)
    {
        // The destination draw spans kNumTargetProfiles + 1 values because index 0 is the flat
        // result; draws with an unmeasured side are dropped until there are 40 pairs.
        const Pair p{(int) (rng() % (unsigned) kv::kNumSourceProfiles),
                     (int) (rng() % (unsigned) (kv::kNumTargetProfiles + 1))};
        if (kv::isMeasuredResult (ModelSide::source, p.source) &&
            kv::isMeasuredResult (ModelSide::destination, p.destination))
            pairs.push_back (p);
    }
    return pairs;
}

inline kv::ExportInput inputFor (const Pair& p, double rate = 48000.0)
{
    // The correction is calculated at rate, 48000 by default, whatever rate the file is later
    // exported at.
    return kv::exportInputFor (KavorinAudioProcessor::calculateCorrection (p.source, p.destination, rate),
                               nameOf (kv::ModelSide::source, p.source),
                               nameOf (kv::ModelSide::destination, p.destination));
}

inline std::string text (const kv::ExportedFile& file)
{
    // Copies the bytes one to one, with no decoding.
    return {file.bytes.begin(), file.bytes.end()};
}

} // namespace export_pairs
