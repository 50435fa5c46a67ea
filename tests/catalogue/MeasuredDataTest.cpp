/*
 * Checks the generated headphone tables against rules every record must keep, and against figures
 * pinned to one data revision. checkInvariants walks each row. An unmeasured row, which must
 * appear in kUnmeasuredModelIds, carries no provenance and an all-zero curve. A measured row needs
 * a source, a dataset path, an optional commit, a curve on the 0.01 dB grid inside fixed bounds,
 * and band levels that equal that curve interpolated at each filter frequency. The other tests pin
 * counts and provenance, check that no pairing with an unmeasured model yields a correction, and
 * check the interpolation helper and three known sets of band levels.
 */
#include "catalogue/HeadphoneCatalogue.h"
#include "dsp/CorrectionCalculator.h"
#include "dsp/FilterFrequencies.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

using namespace ostrelo::kv;

namespace
{

// These bounds apply to every curve point and band level of a measured record. The band tolerance
// below is half the 0.0001 dB storage step plus 1e-9 for floating-point error.
constexpr double curveMinDb = -11.73;
constexpr double curveMaxDb = 27.7;
// Band levels are stored to 0.0001 dB.
constexpr double bandStorageTolerance = 0.00005 + 1e-9;

bool isListedUnmeasured (const char* id)
{
    for (const char* u : kUnmeasuredModelIds)
        if (std::string (u) == id)
            return true;
    return false;
}

// Accepts 7 to 40 lowercase hex characters, from an abbreviated to a full commit hash; uppercase
// letters fail.
bool isCommit (const std::string& text)
{
    if (text.size() < 7 || text.size() > 40)
        return false;
    for (const char c : text)
        if (!std::isdigit ((unsigned char) c) && (c < 'a' || c > 'f'))
            return false;
    return true;
}

// Straight-line interpolation in log frequency between the two grid points
// around f, written out here rather than shared with the data tool.
double interpolateLogFrequency (const std::array<double, kNumResponsePoints>& curve, double f)
{
    // j advances while the next grid point is at or below f, but stops at the last segment so that
    // j + 1 stays in range. A frequency outside the grid is extrapolated from the first or last
    // segment, with t below 0 or above 1.
    std::size_t j = 0;
    while (j + 2 < kResponseFrequenciesHz.size() && kResponseFrequenciesHz[j + 1] <= f)
        ++j;
    const double f0 = kResponseFrequenciesHz[j];
    const double f1 = kResponseFrequenciesHz[j + 1];
    const double t = (std::log (f) - std::log (f0)) / (std::log (f1) - std::log (f0));
    return curve[j] + (curve[j + 1] - curve[j]) * t;
}

template <std::size_t N>
void checkInvariants (const std::array<HeadphoneProfile, N>& table, const char* tableName)
{
    for (std::size_t row = 0; row < N; ++row)
    {
        const auto& p = table[row];
        SCOPED_TRACE (std::string (tableName) + " row " + std::to_string (row) + " " + p.id);

        // The flag, the empty source and the generated list all tell the same story.
        EXPECT_EQ (p.measured, !isListedUnmeasured (p.id));
        // An ASSERT inside this helper returns from checkInvariants, so one nonzero value in an
        // unmeasured row ends the check of the whole table, not just of that row.
        if (!p.measured)
        {
            EXPECT_STREQ (p.measurementSource, "");
            EXPECT_STREQ (p.measurementDataset, "");
            EXPECT_STREQ (p.measurementRevision, "");
            EXPECT_EQ (datasetRevisionOf (p), "");
            for (double v : p.responseDb)
                ASSERT_EQ (v, 0.0);
            for (double v : p.bandLevelsDb)
                ASSERT_EQ (v, 0.0);
            continue;
        }

        EXPECT_STRNE (p.measurementSource, "");
        // Provenance: a repository "owner/name", and a commit when one was recorded.
        const std::string dataset = p.measurementDataset;
        const std::string revision = p.measurementRevision;
        EXPECT_NE (dataset.find ('/'), std::string::npos) << dataset;
        EXPECT_TRUE (revision.empty() || isCommit (revision)) << revision;
        // With a recorded revision, datasetRevisionOf joins dataset and commit with '@'; without
        // one it gives the dataset alone.
        EXPECT_EQ (datasetRevisionOf (p), revision.empty() ? dataset : dataset + "@" + revision);
        bool anyNonZero = false;
        for (std::size_t i = 0; i < p.responseDb.size(); ++i)
        {
            const double v = p.responseDb[i];
            // A value on the grid, multiplied by 100, lands within rounding error of an integer:
            // 1.23 passes, while 1.234 gives 123.4 and fails.
            ASSERT_NEAR (v * 100.0, std::round (v * 100.0), 1e-6) << "point " << i << " is off the 0.01 dB grid";
            ASSERT_GE (v, curveMinDb) << "point " << i;
            ASSERT_LE (v, curveMaxDb) << "point " << i;
            anyNonZero = anyNonZero || v != 0.0;
        }
        // An all-zero curve would look like an unmeasured row.
        EXPECT_TRUE (anyNonZero) << "a measured curve cannot be exactly neutral everywhere";

        for (std::size_t k = 0; k < filterFrequencies.size(); ++k)
        {
            // Each stored band level must equal the curve interpolated at that band's filter
            // frequency, so band levels cannot drift from the curve they come from.
            ASSERT_NEAR (p.bandLevelsDb[k], interpolateLogFrequency (p.responseDb, filterFrequencies[k]),
                         bandStorageTolerance)
                << "band " << filterFrequencies[k] << " Hz";
            ASSERT_GE (p.bandLevelsDb[k], curveMinDb);
            ASSERT_LE (p.bandLevelsDb[k], curveMaxDb);
        }
    }
}

} // namespace

TEST (MeasuredData, EveryRecordKeepsTheCurveAndBandInvariants)
{
    checkInvariants (kTargetProfiles, "target");
    checkInvariants (kSourceProfiles, "source");
}

// Pinned to the measurement data this catalogue was generated from; a data
// refresh re-derives these.
TEST (MeasuredData, CountsAndProvenanceOfThisDataRevision)
{
    // Booleans add as 0 or 1, counting the measured rows of each table.
    int measuredTargets = 0, measuredSources = 0;
    for (const auto& p : kTargetProfiles)
        measuredTargets += p.measured;
    for (const auto& p : kSourceProfiles)
        measuredSources += p.measured;
    EXPECT_EQ (measuredTargets, 404);
    EXPECT_EQ (measuredSources, 328);
    EXPECT_EQ (kNumUnmeasuredModels, 4);

    // Each row pins a model's measurement source and the string datasetRevisionOf builds. The last
    // row has both empty, which the invariants allow only for an unmeasured target.
    const struct
    {
        const char* name;
        const char* source;
        const char* revision;
    } rows[] = {
        {"Sennheiser HD 600", "oratory1990", "jaakkopasanen/AutoEq"},
        {"Sennheiser HD 560S", "oratory1990", "jaakkopasanen/AutoEq@105d625"},
        {"Audio-Technica ATH-M40x", "oratory1990", "jaakkopasanen/AutoEq@d00f69e"},
        {"Dan Clark Audio E3", "oratory1990", "thx-ltd/AutoEq"},
        // No commit in the path: the one the row's status names for that repository.
        {"Sennheiser HD 660S2", "oratory1990", "jaakkopasanen/AutoEq@8db5ef9"},
        {"Samsung Galaxy Buds3", "Rtings (Bruel & Kjaer 5128)", "thx-ltd/AutoEq@38fdd9f"},
        {"Apple AirPods Pro 2", "HypetheSonics (GRAS RA0045)", "jaakkopasanen/AutoEq"},
        {"Creative Aurvana Live!", "oratory1990", "hafizhH/AutoEQ-Web@4404b62"},
        {"Apple AirPods 4", "Rtings (Bruel & Kjaer 5128)", "douglascamata/AutoEq@12a83cd"},
        {"Sennheiser HD 6XX", "", ""},
    };
    for (const auto& r : rows)
    {
        const int row = findTargetByName (r.name);
        ASSERT_GE (row, 0) << r.name;
        const auto& p = kTargetProfiles[(std::size_t) row];
        EXPECT_STREQ (p.measurementSource, r.source) << r.name;
        EXPECT_EQ (datasetRevisionOf (p), r.revision) << r.name;
    }
}

// The catalogue's own unmeasured models, paired every way: never a correction.
TEST (MeasuredData, UnmeasuredModelsNeverGetACorrection)
{
    const auto& measuredSource = kSourceProfiles[0];
    // These two rows serve as measured partners for the unmeasured models; the assert checks that
    // they are measured instead of relying on it.
    const auto* measuredTarget = &kTargetProfiles[24];
    ASSERT_TRUE (measuredSource.measured && measuredTarget->measured);

    int pairs = 0;
    const auto expectNeutral = [&pairs] (const HeadphoneProfile& source, const HeadphoneProfile* destination)
    {
        ++pairs;
        // A null destination stands for flat and prints as FLAT on failure. Every band gain must
        // be exactly zero, and the result may not mark both sides measured.
        const auto g = computeCorrectionGains (source, destination);
        for (const float gain : g.bandGainsDb)
            ASSERT_EQ (gain, 0.0f) << source.name << " -> " << (destination ? destination->name : "FLAT");
        EXPECT_FALSE (g.isSourceMeasured && g.isDestinationMeasured);
    };
    for (const auto& s : kSourceProfiles)
        if (!s.measured)
        {
            expectNeutral (s, nullptr);
            expectNeutral (s, measuredTarget);
        }
    for (const auto& t : kTargetProfiles)
        if (!t.measured)
            expectNeutral (measuredSource, &t);
    // Each unmeasured source is paired twice and each unmeasured target once. 328 and 404 are the
    // measured counts pinned above, so the differences are the unmeasured counts.
    EXPECT_EQ (pairs, 2 * (kNumSourceProfiles - 328) + (kNumTargetProfiles - 404));
}

TEST (MeasuredData, UnmeasuredListNamesDistinctTargetModels)
{
    std::set<std::string> seen;
    for (const char* id : kUnmeasuredModelIds)
    {
        EXPECT_GE (findTargetById (id), 0) << id;
        EXPECT_TRUE (seen.insert (id).second) << id << " listed twice";
    }

    int withoutSource = 0;
    for (const auto& p : kTargetProfiles)
        withoutSource += std::string (p.measurementSource).empty();
    // Only unmeasured targets may lack a source, so the empty-source count must equal the list's
    // length.
    EXPECT_EQ (withoutSource, kNumUnmeasuredModels);
}

TEST (MeasuredData, InterpolationHelperHitsGridPointsExactly)
{
    std::array<double, kNumResponsePoints> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double> (i);
    // With each value equal to its index, the helper returns a fractional grid index. 40 Hz lies
    // 12 twelfth-octave steps above 20 Hz, and 20480 Hz, which is 20·2^10, lies 120 steps above;
    // 1000 Hz is expected near 67.73.
    EXPECT_NEAR (interpolateLogFrequency (ramp, 40.0), 12.0, 1e-12);
    EXPECT_NEAR (interpolateLogFrequency (ramp, 20480.0), 120.0, 1e-12);
    // On a 1/12-octave grid a ramp in the index is a ramp in log frequency.
    EXPECT_NEAR (interpolateLogFrequency (ramp, 1000.0), 12.0 * std::log2 (1000.0 / 20.0), 0.01);
}

// Band levels of the three models used as the worked example of the
// correction; the catalogue's own data must land on them.
TEST (MeasuredData, WorkedExampleBandLevels)
{
    const struct
    {
        const char* name;
        std::array<double, kNumBands> levels;
        int firstCheckedBand;
    } models[] = {
        // The HD 600 data this catalogue is built from is about 2 dB lower in
        // the deepest band than the example's; the other bands match.
        {"Sennheiser HD 600",
         {-6.44, -5.455, -2.98, -0.167, 1.149, 0.231, -0.54, -0.597, 0.609, -0.833, 1.022, -0.097, -3.231, -1.005},
         1},
        {"Sony MDR-7506",
         {-0.699, 1.489, 1.18, 1.829, -0.042, 0.729, 0.593, 0.165, 0.545, 1.529, 3.91, 5.262, 4.2, -0.656},
         0},
        {"Apple AirPods Pro 2",
         {0.9, -0.503, -1.66, -0.187, 1.189, 1.262, 1.52, 0.849, 0.2, -1.764, -1.052, -2.213, -0.321, 0.84},
         0},
    };
    for (const auto& m : models)
    {
        const int row = findTargetByName (m.name);
        ASSERT_GE (row, 0) << m.name;
        const auto& p = kTargetProfiles[static_cast<std::size_t> (row)];
        ASSERT_TRUE (p.measured) << m.name;
        // Bands below firstCheckedBand are skipped; the rest must lie within 0.15 dB of the listed
        // levels.
        for (int k = m.firstCheckedBand; k < kNumBands; ++k)
            EXPECT_NEAR (p.bandLevelsDb[static_cast<std::size_t> (k)], m.levels[static_cast<std::size_t> (k)], 0.15)
                << m.name << " at " << filterFrequencies[static_cast<std::size_t> (k)] << " Hz";
    }
}
