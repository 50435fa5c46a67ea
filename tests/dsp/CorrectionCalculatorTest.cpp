/*
 * Tests the headphone-correction calculator. computeCorrection turns a source profile and an
 * optional destination profile into a full preview: band gains, a sampled correction curve, peak,
 * dip, safety attenuation, both response curves and the mode flags. computeCorrectionGains gives
 * the same gains and flags without the curve. A null destination stands for a flat target.
 * Parameterised suites pin exact figures, rounding, clamping, mode selection from destination
 * flags, the handling of unmeasured and imported models, and their quality notes. The fast preview
 * is also checked against the reference calculation and against a direct evaluation of the filter
 * cascade.
 */
#include "ReferenceCorrection.h"

#include "dsp/CorrectionCalculator.h"
#include "editor/QualityNote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace ostrelo::kv
{
namespace
{
using Levels = std::array<double, 14>;

// Builds a profile with the given band levels and flags. The tests that expect a real correction
// from these profiles rely on each one counting as measured.
HeadphoneProfile makeProfile (const Levels& levels, std::uint8_t formFactor = 0, bool listeningReference = false,
                              bool consumerCheck = false)
{
    HeadphoneProfile p{"test-over-ear-00000000", "Test",        "Test", "test", "",  'A', formFactor,
                       listeningReference,       consumerCheck, levels, {},     true};
    // A recognisable curve, so copies into the preview can be told apart.
    for (size_t i = 0; i < p.responseDb.size(); ++i)
        p.responseDb[i] = levels[i % levels.size()] + 0.001 * (double) i;
    return p;
}

/** Levels in [-12, +14] dB from a fixed generator, independent of the
    standard library's distribution algorithms. */
Levels randomLevels (std::mt19937& rng)
{
    Levels l{};
    for (auto& v : l)
        v = -12.0 + 26.0 * (double) rng() / 4294967296.0;
    return l;
}

//==============================================================================
// Band levels of three real models, measured at the fourteen band frequencies.
const Levels hd600Levels{-6.44,  -5.455, -2.98,  -0.167, 1.149,  0.231,  -0.54,
                         -0.597, 0.609,  -0.833, 1.022,  -0.097, -3.231, -1.005};
const Levels mdr7506Levels{-0.699, 1.489, 1.18,  1.829, -0.042, 0.729, 0.593,
                           0.165,  0.545, 1.529, 3.91,  5.262,  4.2,   -0.656};
const Levels airpodsPro2Levels{0.9,   -0.503, -1.66,  -0.187, 1.189,  1.262,  1.52,
                               0.849, 0.2,    -1.764, -1.052, -2.213, -0.321, 0.84};

// One expected result for the fixed source levels against a destination, with figures given to the
// decimals the tolerances below allow.
struct WorkedCase
{
    std::string name;
    std::optional<Levels> destination; // empty: FLAT
    bool listeningReference;
    // Checked to 1e-6, so these are the exact rounded hundredths.
    std::array<double, 14> gains;
    // The level comes from computeCorrectionGains and carries four decimals, hence the 5e-5
    // tolerance.
    double level;
    double peak, dip, attenuation;
    std::array<double, 7> points; // correctionDb at 0, 40, ..., 240
};

class WorkedExample : public ::testing::TestWithParam<WorkedCase>
{
};

// The source is always the first fixed level set. A listening-reference destination is built as
// form factor 1 with both mode flags set.
TEST_P (WorkedExample, MatchesPublishedFiguresAt48k)
{
    const auto& c = GetParam();
    const auto source = makeProfile (hd600Levels);
    std::optional<HeadphoneProfile> destination;
    if (c.destination)
        destination =
            makeProfile (*c.destination, c.listeningReference ? 1 : 0, c.listeningReference, c.listeningReference);

    // A null pointer selects the flat target.
    const auto* dest = destination ? &*destination : nullptr;
    const auto preview = computeCorrection (source, dest, 48000.0);

    for (size_t k = 0; k < 14; ++k)
        EXPECT_NEAR (preview.bandGainsDb[k], c.gains[k], 1e-6) << "band " << k;

    EXPECT_NEAR (computeCorrectionGains (source, dest).levelDb, c.level, 0.00005);
    EXPECT_NEAR (preview.peakDb, c.peak, 1e-6);
    EXPECT_NEAR (preview.dipDb, c.dip, 1e-6);
    EXPECT_NEAR (preview.safetyAttenuationDb, c.attenuation, 1e-6);
    for (size_t j = 0; j < c.points.size(); ++j)
        EXPECT_NEAR (preview.correctionDb[j * 40], c.points[j], 0.005) << "point " << j * 40;
}

// In each case the safety attenuation is the largest signed gain plus 1 dB, rounded to tenths. The
// first two cases peak at the 5.00 limit and give 6.0. The listening-reference case peaks at 3.64,
// so 4.64 rounds to 4.6.
INSTANTIATE_TEST_SUITE_P (
    Correction, WorkedExample,
    ::testing::Values (
        WorkedCase{"Flat",
                   std::nullopt,
                   false,
                   {3.70, 5.00, 3.07, 0.25, -1.06, -0.14, 0.63, 0.68, -0.52, 0.92, -0.94, 0.18, 2.74, 0.51},
                   -0.0863,
                   7.51,
                   -0.40,
                   6.0,
                   {2.11, 6.41, -0.34, 0.83, 0.58, 1.82, 0.06}},
        WorkedCase{"NormalModel",
                   mdr7506Levels,
                   false,
                   {2.39, 5.00, 2.63, 0.47, -2.72, -1.03, -0.39, -0.77, -1.59, 0.84, 1.36, 3.83, 4.87, -0.55},
                   1.5270,
                   6.79,
                   -2.62,
                   6.0,
                   {1.58, 5.74, -2.50, -1.33, 1.20, 5.84, 0.06}},
        WorkedCase{"ListeningReference",
                   airpodsPro2Levels,
                   true,
                   {3.04, 3.64, 1.03, 0.06, 0.11, 0.82, 1.56, 1.12, -0.22, -0.59, -1.42, -1.45, 1.79, 0.66},
                   -0.1081,
                   5.25,
                   -1.94,
                   4.6,
                   {1.62, 3.95, 0.95, 1.97, -1.09, -0.01, 0.05}}),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
TEST (Correction, SameModelOnBothSidesIsNeutral)
{
    // A fixed seed keeps the levels repeatable, and each form factor draws fresh ones.
    std::mt19937 rng (7);
    for (int formFactor = 0; formFactor < 3; ++formFactor)
    {
        const auto levels = randomLevels (rng);
        const auto source = makeProfile (levels);
        const auto destination = makeProfile (levels, (std::uint8_t) formFactor);
        const auto p = computeCorrection (source, &destination, 48000.0);

        // Identical levels cancel before rounding, so exact zeros are required rather than near
        // ones.
        for (const float g : p.bandGainsDb)
            EXPECT_EQ (g, 0.0f);
        for (const float v : p.correctionDb)
            EXPECT_NEAR (v, 0.0f, 1e-6f);
        EXPECT_EQ (p.peakDb, 0.0f);
        EXPECT_EQ (p.dipDb, 0.0f);
        // The largest gain is 0, plus 1 dB of headroom, giving 1.0.
        EXPECT_FLOAT_EQ (p.safetyAttenuationDb, 1.0f);
    }
}

//==============================================================================
// A model without a measurement carries placeholder levels; whatever they
// hold, a pair with such a model on either side gets no correction, keeps the
// destination's classification and names the missing model in its note.
struct MeasuredPairCase
{
    std::string name;
    bool sourceMeasured;
    int destination; // 0 FLAT, 1 measured over-ear, 2 unmeasured over-ear, 3 unmeasured in-ear, 4 same as the source
    bool expectCorrection;
    bool expectListeningReference;
    // Expected text returned by qualityNoteFor for this pair.
    const char* note;
};

class MeasuredPair : public ::testing::TestWithParam<MeasuredPairCase>
{
};

TEST_P (MeasuredPair, UnmeasuredSideTurnsTheCorrectionOffAndSaysSo)
{
    const auto& c = GetParam();
    // Levels far from each other, so a correction built on them could not be neutral.
    auto source = makeProfile (hd600Levels);
    source.name = "Sennheiser HD 600";
    source.measured = c.sourceMeasured;

    auto overEar = makeProfile (mdr7506Levels);
    overEar.name = "Sony MDR-7506";
    auto unmeasuredOverEar = makeProfile (mdr7506Levels);
    // Splitting the literal ends the hex escape. Otherwise d and e, both hex digits, would be read
    // into it.
    unmeasuredOverEar.name = "R\xC3\xB8"
                             "de NTH-100";
    unmeasuredOverEar.measured = false;
    auto unmeasuredInEar = makeProfile (airpodsPro2Levels, 1, true, true);
    unmeasuredInEar.name = "JBL Tour Pro 2";
    unmeasuredInEar.measured = false;

    // Index 4 points back at the source itself, giving a pair made of the same unmeasured model.
    const HeadphoneProfile* destinations[] = {nullptr, &overEar, &unmeasuredOverEar, &unmeasuredInEar, &source};
    const auto* destination = destinations[c.destination];
    const auto preview = computeCorrection (source, destination, 48000.0);
    const auto gains = computeCorrectionGains (source, destination);

    EXPECT_EQ (preview.isSourceMeasured, c.sourceMeasured);
    // A flat destination always counts as measured.
    EXPECT_EQ (preview.isDestinationMeasured, destination == nullptr || destination->measured);
    EXPECT_EQ (isCorrectionOff (preview), !c.expectCorrection);
    EXPECT_EQ (gains.isSourceMeasured, preview.isSourceMeasured);
    EXPECT_EQ (gains.isDestinationMeasured, preview.isDestinationMeasured);
    EXPECT_EQ (preview.isFlat, destination == nullptr);
    // An unmeasured in-ear destination still reports listening reference, keeping its
    // classification with the correction off.
    EXPECT_EQ (preview.isListeningReference, c.expectListeningReference);

    bool anyGain = false;
    for (const float g : preview.bandGainsDb)
        anyGain = anyGain || g != 0.0f;
    EXPECT_EQ (anyGain, c.expectCorrection);
    if (!c.expectCorrection)
    {
        // Pass-through, trimmed like any neutral pair.
        EXPECT_EQ (preview.peakDb, 0.0f);
        EXPECT_EQ (preview.dipDb, 0.0f);
        EXPECT_FLOAT_EQ (preview.safetyAttenuationDb, 1.0f);
        // The level is exactly zero, not merely small, when the correction is off.
        EXPECT_EQ (gains.levelDb, 0.0);
        for (const float v : preview.correctionDb)
            ASSERT_NEAR (v, 0.0f, 1e-6f);
    }

    // A null destination is named FLAT, as in every other note check.
    const std::string destinationName = destination != nullptr ? destination->name : "FLAT";
    EXPECT_EQ (qualityNoteFor (preview, source.name, destinationName), c.note);
}

// Notes show names upper-cased. When both sides lack data, both names are joined with " + ". The
// same model on both sides is named once. An unmeasured source with a measured destination names
// only the source.
INSTANTIATE_TEST_SUITE_P (
    Correction, MeasuredPair,
    ::testing::Values (MeasuredPairCase{"MeasuredToFlat", true, 0, true, false,
                                        "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION"},
                       MeasuredPairCase{"MeasuredToMeasured", true, 1, true, false,
                                        "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION"},
                       MeasuredPairCase{"UnmeasuredToFlat", false, 0, false, false,
                                        "NO MEASUREMENT | SENNHEISER HD 600 | CORRECTION OFF"},
                       MeasuredPairCase{"UnmeasuredToMeasured", false, 1, false, false,
                                        "NO MEASUREMENT | SENNHEISER HD 600 | CORRECTION OFF"},
                       MeasuredPairCase{"MeasuredToUnmeasured", true, 2, false, false,
                                        "NO MEASUREMENT | R\xC3\x98"
                                        "DE NTH-100 | CORRECTION OFF"},
                       MeasuredPairCase{"MeasuredToUnmeasuredListeningReference", true, 3, false, true,
                                        "NO MEASUREMENT | JBL TOUR PRO 2 | CORRECTION OFF"},
                       MeasuredPairCase{"UnmeasuredOnBothSides", false, 3, false, true,
                                        "NO MEASUREMENT | SENNHEISER HD 600 + JBL TOUR PRO 2 | CORRECTION OFF"},
                       MeasuredPairCase{"SameUnmeasuredModelOnBothSides", false, 4, false, false,
                                        "NO MEASUREMENT | SENNHEISER HD 600 | CORRECTION OFF"}),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
// A model the user imported corrects like any other and is named in the note:
// the catalogue's grades do not speak for the user's own data.
TEST (Correction, ImportedModelsAreCorrectedAndNamedInTheNote)
{
    auto catalogueSource = makeProfile (hd600Levels);
    catalogueSource.name = "Sennheiser HD 600";
    // A copy, so the catalogue and imported sources differ only in name and flag, which the final
    // band-gain comparison relies on.
    auto importedSource = catalogueSource;
    importedSource.name = "My HD 600";
    importedSource.imported = true;
    auto importedOverEar = makeProfile (mdr7506Levels);
    importedOverEar.name = "My 7506";
    importedOverEar.imported = true;
    auto importedInEar = makeProfile (airpodsPro2Levels, 1);
    importedInEar.name = "My Buds";
    importedInEar.imported = true;
    auto unmeasured = makeProfile (mdr7506Levels);
    unmeasured.name = "No Data";
    unmeasured.measured = false;

    struct Case
    {
        const HeadphoneProfile* source;
        const HeadphoneProfile* destination;
        const char* note;
    };
    // An imported source to a flat target keeps the controlled-neutral wording. An in-ear
    // destination, which form factor 1 makes a listening reference, reads FIT-DEPENDENT TARGET. A
    // pair of imported models names both, unless it is the same model.
    const Case cases[] = {
        {&importedSource, nullptr, "IMPORTED MEASUREMENT | MY HD 600 | CONTROLLED NEUTRAL CORRECTION"},
        {&catalogueSource, &importedOverEar, "IMPORTED MEASUREMENT | MY 7506 | USER DATA"},
        {&catalogueSource, &importedInEar, "IMPORTED MEASUREMENT | MY BUDS | FIT-DEPENDENT TARGET"},
        {&importedSource, &importedOverEar, "IMPORTED MEASUREMENT | MY HD 600 + MY 7506 | USER DATA"},
        {&importedSource, &importedSource, "IMPORTED MEASUREMENT | MY HD 600 | USER DATA"},
        // Missing data still wins: there is no correction to speak of.
        {&importedSource, &unmeasured, "NO MEASUREMENT | NO DATA | CORRECTION OFF"},
    };
    for (const auto& c : cases)
    {
        const auto preview = computeCorrection (*c.source, c.destination, 48000.0);
        EXPECT_EQ (preview.isSourceImported, c.source->imported) << c.note;
        EXPECT_EQ (preview.isDestinationImported, c.destination != nullptr && c.destination->imported) << c.note;
        EXPECT_EQ (qualityNoteFor (preview, c.source->name, c.destination != nullptr ? c.destination->name : "FLAT"),
                   c.note);
    }

    // The flag changes the words, never the correction.
    EXPECT_EQ (computeCorrection (importedSource, &importedOverEar, 48000.0).bandGainsDb,
               computeCorrection (catalogueSource, &importedOverEar, 48000.0).bandGainsDb);
}

//==============================================================================
// Source neutral, destination +10 dB at 50 Hz, -10 dB at 80 Hz and +2 dB at
// 31.5 Hz: the middle bands stay at 0, so the level is 0 and each gain
// shows the strength and limits directly.
struct ModeCase
{
    std::string name;
    std::uint8_t formFactor;
    bool listeningReference;
    bool consumerCheck;
    bool expectListeningReference;
    // Worked example for over-ear: 31.5 Hz gets 2 dB times weight 0.567 = 1.134, shown as 1.13. 50
    // Hz gets +10 clamped to +5, and 80 Hz gets -10 clamped to -7. A listening-reference
    // destination uses a lower strength and the tighter limits of +4 and -5.5.
    float gain31Hz, gain50Hz, gain80Hz;
};

class DestinationMode : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (DestinationMode, FlagsSelectStrengthAndLimits)
{
    const auto& c = GetParam();
    Levels destLevels{};
    destLevels[0] = 2.0;
    destLevels[1] = 10.0;
    destLevels[2] = -10.0;
    // All-zero source levels make each gain the weighted destination level with the limits
    // applied.
    const auto source = makeProfile (Levels{});
    const auto destination = makeProfile (destLevels, c.formFactor, c.listeningReference, c.consumerCheck);

    const auto p = computeCorrection (source, &destination, 48000.0);
    EXPECT_FALSE (p.isFlat);
    EXPECT_EQ (p.isListeningReference, c.expectListeningReference);
    EXPECT_EQ (p.isConsumerCheck, c.consumerCheck);
    // The 31.5 Hz gain passes through weighting and rounding, so it is compared as a float. The
    // clamped bands are exact.
    EXPECT_FLOAT_EQ (p.bandGainsDb[0], c.gain31Hz);
    EXPECT_EQ (p.bandGainsDb[1], c.gain50Hz);
    EXPECT_EQ (p.bandGainsDb[2], c.gain80Hz);

    for (size_t i = 0; i < p.targetResponseDb.size(); ++i)
    {
        // The preview carries both response curves narrowed to float, and each point must match
        // the profile's own curve.
        EXPECT_EQ (p.sourceResponseDb[i], (float) source.responseDb[i]);
        EXPECT_EQ (p.targetResponseDb[i], (float) destination.responseDb[i]);
    }
}

// Listening-reference mode is chosen by form factor 1 or 2 or by the flag. Consumer check alone
// keeps over-ear strength and limits but is still reported.
INSTANTIATE_TEST_SUITE_P (Correction, DestinationMode,
                          ::testing::Values (ModeCase{"OverEar", 0, false, false, false, 1.13f, 5.0f, -7.0f},
                                             ModeCase{"ConsumerCheckOnly", 0, false, true, false, 1.13f, 5.0f, -7.0f},
                                             ModeCase{"InEar", 1, false, false, true, 0.82f, 4.0f, -5.5f},
                                             ModeCase{"Earbud", 2, false, false, true, 0.82f, 4.0f, -5.5f},
                                             ModeCase{"MarkedReference", 0, true, false, true, 0.82f, 4.0f, -5.5f},
                                             ModeCase{"InEarConsumer", 1, true, true, true, 0.82f, 4.0f, -5.5f}),
                          [] (const auto& info) { return info.param.name; });

// Worked example: source levels of -10 at 50 Hz and +10 at 80 Hz ask for +10 and -10. These clamp
// to the over-ear limits +5 and -7, and the target curve stays all zero.
TEST (Correction, FlatDestinationUsesNormalModeAndNoCurve)
{
    Levels levels{};
    levels[1] = -10.0;
    levels[2] = 10.0;
    const auto source = makeProfile (levels);
    const auto p = computeCorrection (source, nullptr, 48000.0);

    EXPECT_TRUE (p.isFlat);
    EXPECT_FALSE (p.isListeningReference);
    EXPECT_FALSE (p.isConsumerCheck);
    EXPECT_EQ (p.bandGainsDb[1], 5.0f);
    EXPECT_EQ (p.bandGainsDb[2], -7.0f);
    for (size_t i = 0; i < p.targetResponseDb.size(); ++i)
    {
        EXPECT_EQ (p.targetResponseDb[i], 0.0f);
        EXPECT_EQ (p.sourceResponseDb[i], (float) source.responseDb[i]);
    }
}

//==============================================================================
struct RoundingCase
{
    std::string name;
    double difference; // at 50 Hz, weight 1, with the level at 0
    float gain;
};

class GainRounding : public ::testing::TestWithParam<RoundingCase>
{
};

// Halves round towards plus infinity: 0.125 gives 0.13, and -0.125 gives -0.12. Clamping follows
// rounding, so 4.996 rounds to 5.00 and -7.004 to -7.00. The halves 0.125 and 0.375 are exact in
// binary, so they are true ties.
TEST_P (GainRounding, RoundsToHundredthsHalvesUpAndClampsExactly)
{
    Levels levels{};
    // Only band 1 differs, and the test requires the level to stay at 0, so the gain equals the
    // difference alone.
    levels[1] = -GetParam().difference;
    const auto g = computeCorrectionGains (makeProfile (levels), nullptr);
    EXPECT_EQ (g.levelDb, 0.0);
    EXPECT_EQ (g.bandGainsDb[1], GetParam().gain);
}

INSTANTIATE_TEST_SUITE_P (
    Correction, GainRounding,
    ::testing::Values (RoundingCase{"HalfUp", 0.125, 0.13f}, RoundingCase{"NegativeHalfUp", -0.125, -0.12f},
                       RoundingCase{"AnotherHalf", 0.375, 0.38f}, RoundingCase{"AtLowerLimit", -7.0, -7.0f},
                       RoundingCase{"JustBelowLowerLimit", -7.004, -7.0f},
                       RoundingCase{"FarBelowLowerLimit", -30.0, -7.0f}, RoundingCase{"AtUpperLimit", 5.0, 5.0f},
                       RoundingCase{"RoundsUpToLimit", 4.996, 5.0f}, RoundingCase{"FarAboveUpperLimit", 30.0, 5.0f}),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
struct AttenuationCase
{
    std::string name;
    std::array<float, 14> gains;
    float attenuation;
};

class SafetyAttenuation : public ::testing::TestWithParam<AttenuationCase>
{
};

// Rule traced by the cases: largest signed gain + 1 dB, rounded to tenths, never below 0.5.
// Largest gain 2.36 gives 3.36, shown as 3.4. All cuts topped by -0.6 give 0.4, raised to 0.5. A
// top of -0.45 gives 0.55, shown as 0.6.
TEST_P (SafetyAttenuation, FollowsLargestGain)
{
    EXPECT_FLOAT_EQ (safetyAttenuationDb (GetParam().gains), GetParam().attenuation);
}

INSTANTIATE_TEST_SUITE_P (
    Correction, SafetyAttenuation,
    ::testing::Values (AttenuationCase{"LargestAtLimit", {0, 5.0f, -7.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6.0f},
                       AttenuationCase{"LargestInTopBand", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.34f}, 3.3f},
                       // The float gain 2.35f lies just below 2.35, so it rounds down.
                       AttenuationCase{"FloatJustBelowHalf", {0, 0, 0, 2.35f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.3f},
                       AttenuationCase{"RoundsUp", {2.36f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3.4f},
                       AttenuationCase{"AllAtMinusHalf",
                                       {-0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f,
                                        -0.5f, -0.5f, -0.5f},
                                       0.5f},
                       AttenuationCase{"AllCuts", {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -0.6f}, 0.5f},
                       AttenuationCase{
                           "SmallestCut", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -0.45f}, 0.6f}),
    [] (const auto& info) { return info.param.name; });

//==============================================================================
struct ExtremesCase
{
    std::string name;
    float low, high; // curve runs linearly from low to high
    float peak, dip;
};

class Extremes : public ::testing::TestWithParam<ExtremesCase>
{
};

// The peak is never below zero and the dip never above it. Both round to hundredths, with halves
// going away from zero. A straight line puts the extremes at its ends.
TEST_P (Extremes, ClampAtZeroAndRoundHalvesAwayFromZero)
{
    const auto& c = GetParam();
    std::array<float, kNumPreviewPoints> curve{};
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = c.low + (c.high - c.low) * (float) i / (float) (curve.size() - 1);

    // Starting values outside the possible results show that findExtremesDb writes both outputs.
    float peak = -1.0f, dip = 1.0f;
    findExtremesDb (curve, peak, dip);
    EXPECT_EQ (peak, c.peak);
    EXPECT_EQ (dip, c.dip);
}

INSTANTIATE_TEST_SUITE_P (Correction, Extremes,
                          ::testing::Values (ExtremesCase{"NeverAboveZero", -3.0f, -0.5f, 0.0f, -3.0f},
                                             ExtremesCase{"NeverBelowZero", 0.25f, 4.0f, 4.0f, 0.0f},
                                             ExtremesCase{"AllZero", 0.0f, 0.0f, 0.0f, 0.0f},
                                             ExtremesCase{"HalvesAwayFromZero", -1.005f, 1.005f, 1.01f, -1.01f},
                                             ExtremesCase{"BelowHalf", -2.344f, 2.344f, 2.34f, -2.34f}),
                          [] (const auto& info) { return info.param.name; });

//==============================================================================
TEST (Correction, PreviewNeverPredictedBelow32k)
{
    const auto source = makeProfile (hd600Levels);
    const auto destination = makeProfile (mdr7506Levels);
    const auto at32k = computeCorrection (source, &destination, 32000.0);

    // Rates below 32 kHz, including zero, negative and NaN, must produce exactly the 32 kHz
    // preview.
    for (const double rate : {22050.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 31999.0})
    {
        const auto p = computeCorrection (source, &destination, rate);
        EXPECT_EQ (p.correctionDb, at32k.correctionDb) << rate;
        EXPECT_EQ (p.peakDb, at32k.peakDb) << rate;
        EXPECT_EQ (p.dipDb, at32k.dipDb) << rate;
    }

    // Points above 0.49 * 32000 = 15680 Hz are all evaluated at 15680 Hz.
    int capped = 0;
    std::optional<float> cappedValue;
    for (int i = 0; i < kNumPreviewPoints; ++i)
    {
        if (previewFrequencyHz (i) <= 15680.0)
            continue;
        ++capped;
        if (!cappedValue)
            cappedValue = at32k.correctionDb[(size_t) i];
        EXPECT_EQ (at32k.correctionDb[(size_t) i], *cappedValue) << "point " << i;
    }
    // Worked example: 15680 / 20 = 784, and log10(784) = 2.894, times 80 gives 231.5. So points
    // 232 through 240 lie above the cap, which makes nine points.
    EXPECT_EQ (capped, 9);

    const auto ref = reference::cascadeResponseDb (at32k.bandGainsDb, 32000.0);
    // Evaluates each section's transfer function at e^{-jω}, where z here already stands for z^-1.
    // The decibels are summed because the cascade multiplies the sections.
    const double atCap = [&]
    {
        // Evaluate the cascade directly at 15680 Hz.
        constexpr double pi = 3.14159265358979323846;
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * 15680.0 / 32000.0);
        double db = 0.0;
        for (size_t k = 0; k < 14; ++k)
        {
            const auto c = designPeak (32000.0, filterFrequencies[k], kBandQ, (double) at32k.bandGainsDb[k]);
            db += 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
        }
        return db;
    }();
    EXPECT_NEAR (*cappedValue, atCap, 1e-5);
    // The reference's last point, at 20 kHz, must also sit at the capped value.
    EXPECT_NEAR (ref.back(), atCap, 1e-5);
}

// At 44.1 kHz the cap would be 0.49 × 44100 = 21609 Hz, and at 48 kHz it would be 23520 Hz. Both
// lie above the 20 kHz top point, so the whole curve must match the reference.
TEST (Correction, PreviewUncappedAtCommonRates)
{
    const auto source = makeProfile (hd600Levels);
    const auto destination = makeProfile (mdr7506Levels);
    for (const double rate : {44100.0, 48000.0})
    {
        const auto p = computeCorrection (source, &destination, rate);
        const auto ref = reference::cascadeResponseDb (p.bandGainsDb, rate);
        for (size_t i = 0; i < p.correctionDb.size(); ++i)
            EXPECT_NEAR (p.correctionDb[i], ref[i], 1e-5) << rate << " point " << i;
        // The top points differ, so nothing was held at a cap.
        EXPECT_NE (p.correctionDb[239], p.correctionDb[240]) << rate;
    }
}

//==============================================================================
TEST (Correction, OptimisedPreviewMatchesDirectEvaluation)
{
    std::mt19937 rng (2024);
    double worst = 0.0;
    for (const double rate : {32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 768000.0})
    {
        for (int run = 0; run < 12; ++run)
        {
            const auto source = makeProfile (randomLevels (rng));
            const auto destination = makeProfile (randomLevels (rng), (std::uint8_t) (run % 3));
            const auto fast = computeCorrection (source, &destination, rate);
            const auto slow = reference::correction (source, &destination, rate);

            for (size_t i = 0; i < fast.correctionDb.size(); ++i)
            {
                const double d = std::abs ((double) fast.correctionDb[i] - (double) slow.correctionDb[i]);
                worst = std::max (worst, d);
                ASSERT_LE (d, 4e-6) << "rate " << rate << " run " << run << " point " << i;
            }
            EXPECT_EQ (fast.peakDb, slow.peakDb);
            EXPECT_EQ (fast.dipDb, slow.dipDb);
        }
    }
    std::ostringstream text;
    text << std::scientific << worst;
    // Records the largest difference seen as a property in the test report.
    RecordProperty ("worstDifferenceDb", text.str());
}

// Over 500 seeded runs, every fourth run is flat, the form factor cycles through 0 to 2, and the
// two flags switch on every fifth and seventh run. The gains path must agree exactly with the full
// calculation each time.
TEST (Correction, GainsPathEqualsFullCalculation)
{
    std::mt19937 rng (99);
    for (int run = 0; run < 500; ++run)
    {
        const auto source = makeProfile (randomLevels (rng));
        const auto destination = makeProfile (randomLevels (rng), (std::uint8_t) (run % 3), run % 5 == 0, run % 7 == 0);
        const auto* dest = run % 4 == 0 ? nullptr : &destination;

        const auto gains = computeCorrectionGains (source, dest);
        const auto full = computeCorrection (source, dest, 48000.0);
        EXPECT_EQ (gains.bandGainsDb, full.bandGainsDb);
        EXPECT_EQ (gains.safetyAttenuationDb, full.safetyAttenuationDb);
        EXPECT_EQ (gains.isFlat, full.isFlat);
        EXPECT_EQ (gains.isListeningReference, full.isListeningReference);
        EXPECT_EQ (gains.isConsumerCheck, full.isConsumerCheck);
    }
}

//==============================================================================
struct WeightCase
{
    std::string name;
    double frequency, weight;
};

class BandWeight : public ::testing::TestWithParam<WeightCase>
{
};

TEST_P (BandWeight, FollowsPiecewiseCurve)
{
    EXPECT_NEAR (bandWeight (GetParam().frequency), GetParam().weight, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Correction, BandWeight,
                          ::testing::Values (WeightCase{"Hz20_0", 20.0, 0.45}, WeightCase{"Hz25_0", 25.0, 0.45},
                                             WeightCase{"Hz31_5", 31.5, 0.567},
                                             WeightCase{"Hz49_999", 49.999, 0.899982}, WeightCase{"Hz50_0", 50.0, 1.0},
                                             WeightCase{"Hz6000_0", 6000.0, 1.0}, WeightCase{"Hz8000_0", 8000.0, 0.825},
                                             WeightCase{"Hz10000_0", 10000.0, 0.65},
                                             WeightCase{"Hz12500_0", 12500.0, 0.470833},
                                             WeightCase{"Hz15999_0", 15999.0, 0.220072},
                                             WeightCase{"Hz16000_0", 16000.0, 0.15}),
                          [] (const auto& info) { return info.param.name; });

//==============================================================================
TEST (CorrectionPreview, DefaultRecord)
{
    const CorrectionPreview p;
    for (const float g : p.bandGainsDb)
        EXPECT_EQ (g, 0.0f);
    for (const float v : p.correctionDb)
        EXPECT_EQ (v, 0.0f);
    for (size_t i = 0; i < p.sourceResponseDb.size(); ++i)
    {
        EXPECT_EQ (p.sourceResponseDb[i], 0.0f);
        EXPECT_EQ (p.targetResponseDb[i], 0.0f);
    }
    EXPECT_EQ (p.peakDb, 0.0f);
    EXPECT_EQ (p.dipDb, 0.0f);
    // A default record already carries the 0.5 dB minimum attenuation.
    EXPECT_EQ (p.safetyAttenuationDb, 0.5f);
    EXPECT_FALSE (p.isFlat);
    EXPECT_FALSE (p.isListeningReference);
    EXPECT_FALSE (p.isConsumerCheck);
}

TEST (CorrectionPreview, PointFrequenciesRunEightyPerDecade)
{
    for (int i = 0; i < kNumPreviewPoints; ++i)
    {
        // Index i lies at 20 × 1000^(i/240) Hz, so every 80 points span a decade from 20 Hz to 20
        // kHz.
        const double expected = 20.0 * std::pow (1000.0, i / 240.0);
        EXPECT_NEAR (previewFrequencyHz (i), expected, expected * 1e-15) << i;
    }
    EXPECT_DOUBLE_EQ (previewFrequencyHz (0), 20.0);
    EXPECT_DOUBLE_EQ (previewFrequencyHz (80), 200.0);
    EXPECT_DOUBLE_EQ (previewFrequencyHz (160), 2000.0);
    EXPECT_DOUBLE_EQ (previewFrequencyHz (240), 20000.0);
}

} // namespace
} // namespace ostrelo::kv
