// Reading a measurement file the user imports, and the recipe's own steps on
// synthetic measurements (the proof on the published data is in
// MeasurementRecipeTest.cpp).
#include "catalogue/MeasurementText.h"
#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/MeasurementRecipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace ostrelo::kv;

namespace
{
/** n log-spaced points from lo to hi Hz, one line each, written by `line`. */
std::string measurement (int n, double lo, double hi, const std::function<std::string (double f, double v)>& line)
{
    // Point i lies at lo·(hi/lo)^(i/(n−1)), so i = 0 gives lo and i = n−1 gives hi; n = 100 from
    // 20 to 20000 Hz spaces the points by a factor of 1000^(1/99). The level is 3·sin(i). It
    // depends only on i, so two calls with the same n give the same levels whatever the frequency
    // range. n must be at least 2, since n = 1 divides zero by zero.
    std::string text;
    for (int i = 0; i < n; ++i)
    {
        const double f = lo * std::pow (hi / lo, (double) i / (n - 1));
        text += line (f, std::sin ((double) i) * 3.0);
    }
    return text;
}

// The pattern must take the frequency and then the level as its two doubles; output longer than
// the 128-byte buffer is cut short by snprintf.
std::string fmt (const char* pattern, double f, double v)
{
    char text[128];
    std::snprintf (text, sizeof (text), pattern, f, v);
    return text;
}

// The plain header-less "frequency,level" form, three decimals each. The other files are built
// from it.
const auto commaLine = [] (double f, double v) { return fmt ("%.3f,%.3f\n", f, v); };
} // namespace

//==============================================================================
TEST (MeasurementText, ReadsTheFormsMeasurementToolsAndTheDatasetWrite)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // 100 points from 20 Hz to 20 kHz, each printed with the given pattern. Every case therefore
    // carries the same three-decimal numbers in a different layout.
    const auto body = [] (const char* pattern)
    { return measurement (100, 20.0, 20000.0, [pattern] (double f, double v) { return fmt (pattern, f, v); }); };

    // Each form must read to exactly the points of the plain comma form. Extra columns, a named
    // raw column anywhere, comment lines, blanks, quotes, CRLF, a UTF-8 byte order mark and
    // explicit signs or exponents all have to be tolerated.
    const Case cases[] = {
        {"the dataset's header", "frequency,raw\n" + body ("%.3f,%.3f\n")},
        {"more dataset columns", "frequency,raw,error,smoothed\n" + body ("%.3f,%.3f,1.5,2.5\n")},
        {"raw named in a later column", "frequency,target,raw\n" + body ("%.3f,9.9,%.3f\n")},
        {"no header, commas", body ("%.3f,%.3f\n")},
        {"no header, tabs", body ("%.3f\t%.3f\n")},
        {"no header, runs of blanks", body ("  %.3f    %.3f  \n")},
        {"commas with blanks", body ("%.3f , %.3f\n")},
        {"Windows line ends", body ("%.3f,%.3f\r\n")},
        {"a byte order mark", "\xEF\xBB\xBF" + body ("%.3f,%.3f\n")},
        {"measurement-tool comments and a phase column",
         "* Measurement data measured by a tool\n* Freq(Hz) SPL(dB) Phase(degrees)\n\n# more notes\n" +
             body ("%.3f %.3f -12.5\n")},
        {"a header of other names", "Freq (Hz)\tSPL (dB)\n" + body ("%.3f\t%.3f\n")},
        {"quoted cells", body ("\"%.3f\",\"%.3f\"\n")},
        {"signs and exponents", body ("+%.3fe0,%+.3f\n")},
    };

    // The reference reading. Exact EXPECT_EQ on doubles holds because every case prints the same
    // three-decimal digits, which must parse to the same doubles.
    const auto expected = readMeasurementText (body ("%.3f,%.3f\n"));
    ASSERT_TRUE (expected.ok()) << expected.error;
    ASSERT_EQ (expected.frequencyHz.size(), 100u);

    for (const auto& c : cases)
    {
        const auto read = readMeasurementText (c.text);
        EXPECT_TRUE (read.ok()) << c.what << ": " << read.error;
        EXPECT_EQ (read.frequencyHz, expected.frequencyHz) << c.what;
        EXPECT_EQ (read.levelDb, expected.levelDb) << c.what;
    }
}

TEST (MeasurementText, RefusesWhatIsNoUsableMeasurementWithOneLineSayingWhy)
{
    // Well-formed comma text with n points. The defaults cover the 20 Hz to 20 kHz band the reader
    // requires.
    const auto points = [] (int n, double lo = 20.0, double hi = 20000.0)
    { return measurement (n, lo, hi, commaLine); };
    // Inserts `line` after the first `at` lines of a 100-point file. For example, at = 50 puts it
    // between points 49 and 50.
    const auto withLine = [&] (int at, const std::string& line)
    {
        auto text = points (100);
        std::size_t position = 0;
        for (int i = 0; i < at; ++i)
            position = text.find ('\n', position) + 1;
        return text.insert (position, line);
    };

    struct Case
    {
        const char* what;
        std::string text;
        const char* says;
    };
    // Each case needs a failure whose message contains `says`. The literal byte strings use the
    // length constructor so their embedded zero bytes are kept. The repeated-frequency line prints
    // point 49's frequency and lands right after point 49. In the infinity case, 30.1 Hz also
    // falls below the preceding point (about 37.5 Hz), so the non-finite report must win over the
    // ordering one. The −2000 dB level lies beyond the −999 dB that the next test accepts outside
    // the band.
    const Case cases[] = {
        {"over 2 MB", points (100) + std::string (kMaxMeasurementFileBytes, '#'), "larger than 2 MB"},
        {"binary bytes", std::string ("RIFF\0\0\0\0WAVEfmt ", 16) + points (100), "not text"},
        {"broken UTF-8", "\xC3\x28" + points (100), "not text"},
        {"UTF-16",
         std::string ("\xFF\xFE"
                      "2\0"
                      "0\0",
                      6),
         "UTF-16"},
        {"an empty file", "", "holds 0 points"},
        {"63 points", points (63), "holds 63 points of measurement; at least 64"},
        {"a repeated frequency", withLine (50, fmt ("%.3f,%.3f\n", 20.0 * std::pow (1000.0, 49.0 / 99.0), 1.0)),
         "frequencies must increase"},
        {"decreasing frequencies", withLine (50, "25,1\n"), "frequencies must increase"},
        {"a zero frequency", "0,1\n" + points (100), "frequency of 0 Hz"},
        {"a negative frequency", "-5,1\n" + points (100), "frequency of -5 Hz"},
        {"nan", withLine (10, "nan,1\n"), "not a finite number"},
        {"infinity", withLine (10, "30.1,inf\n"), "not a finite number"},
        {"an overflowing number", withLine (10, "30.1,1e999\n"), "not a finite number"},
        {"text in the data", withLine (30, "hello,world\n"), "is not a frequency and a level: \"hello,world\""},
        {"a single column", withLine (30, "150\n"), "is not a frequency and a level"},
        {"a header of one column", "frequency\n" + points (100), "names only one column"},
        {"SPL levels",
         measurement (100, 20.0, 20000.0, [] (double f, double v) { return fmt ("%.3f,%.3f\n", f, v + 85); }),
         "levels must lie within \xC2\xB1"
         "60 dB"},
        {"a level of -61 dB at 1 kHz", withLine (50, "1000.5,-61\n"), "level of -61 dB"},
        {"an impossible level beyond 10 kHz", points (100, 20.0, 10000.0) + "15000,-2000\n", "no measurement reaches"},
        {"no bass", points (100, 25.0, 20000.0), "covers 25 Hz to 20000 Hz; it must reach from 20 Hz to 10 kHz"},
        {"no treble", points (100, 20.0, 9000.0), "covers 20 Hz to 9000 Hz"},
    };

    for (const auto& c : cases)
    {
        const auto read = readMeasurementText (c.text);
        EXPECT_FALSE (read.ok()) << c.what;
        EXPECT_NE (read.error.find (c.says), std::string::npos) << c.what << ": " << read.error;
        // Errors are shown to the user as a single line, so no message may contain a newline.
        EXPECT_EQ (read.error.find ('\n'), std::string::npos) << c.what << ": one line only";
    }
}

// 5 Hz, 10 Hz, 19 Hz, 100 band points and 19955.54 Hz make 104 points in increasing order. The
// insert after the first line keeps 10 and 19 Hz between 5 and 20 Hz. They hit the −999 and +60 dB
// limits exactly, and the last level must come back unclamped.
TEST (MeasurementText, KeepsSteepRollOffsOutsideTheBandAndExactlyTheLimits)
{
    // Four files of the published data fall below -60 dB above 16 kHz.
    auto text = std::string ("5,-75\n") + measurement (100, 20.0, 10000.0, commaLine) + "19955.54,-182.43\n";
    // The limits themselves are allowed.
    text.insert (text.find ('\n') + 1, "10,-999\n19,60\n");
    const auto read = readMeasurementText (text);
    ASSERT_TRUE (read.ok()) << read.error;
    EXPECT_EQ (read.frequencyHz.size(), 104u);
    EXPECT_EQ (read.levelDb.back(), -182.43);
}

//==============================================================================
namespace
{
std::vector<double> datasetFrequencies()
{
    // Copies the catalogue's fixed frequency array into the vector form that prepareMeasurement
    // and onDatasetGrid take.
    return {kDatasetFrequenciesHz.begin(), kDatasetFrequenciesHz.end()};
}

std::vector<double> referencePlus (std::uint8_t form, double offsetDb)
{
    // The neutral reference of `form` with every point raised by offsetDb, so a prepared result
    // should read offsetDb at each point.
    std::vector<double> out;
    for (const double v : neutralReferenceDb (form))
        out.push_back (v + offsetDb);
    return out;
}
} // namespace

TEST (MeasurementRecipe, LevelsAreRelativeToTheNeutralReferenceOfTheForm)
{
    struct Case
    {
        std::uint8_t measuredAs, preparedAs;
        double offsetDb, expectedDb;
    };
    // A measurement equal to its form's reference plus an offset must prepare to that flat offset.
    // ±40 dB lands on the catalogue's bounds instead: −11.73 dB below and 27.7 dB above, at every
    // point.
    const Case cases[] = {
        {0, 0, 0.0, 0.0},      // the over-ear reference itself is neutral
        {1, 1, 0.0, 0.0},      // the in-ear reference itself is neutral
        {1, 2, 0.0, 0.0},      // earbuds share the in-ear reference
        {0, 0, 3.0, 3.0},      // a level offset stays an offset
        {0, 0, -40.0, -11.73}, // kept within the catalogue's range
        {0, 0, 40.0, 27.7},
    };
    for (const auto& c : cases)
    {
        const auto prepared =
            prepareMeasurement (datasetFrequencies(), referencePlus (c.measuredAs, c.offsetDb), c.preparedAs);
        // Exact equality: subtracting the reference must give the offset bit for bit before any
        // clamping.
        for (const double v : prepared.responseDb)
            EXPECT_EQ (v, c.expectedDb) << (int) c.measuredAs << " as " << (int) c.preparedAs << " + " << c.offsetDb;
        for (const double v : prepared.bandLevelsDb)
            EXPECT_NEAR (v, c.expectedDb, 1e-12);
    }

    // And the two references differ, so the form matters.
    const auto overAsInEar = prepareMeasurement (datasetFrequencies(), referencePlus (0, 0.0), 1);
    // Preparing the over-ear reference as in-ear must leave more than 1 dB in the first band.
    // Without that, the cases above could pass with a single shared reference.
    EXPECT_GT (std::abs (overAsInEar.bandLevelsDb[0]), 1.0);
}

TEST (MeasurementRecipe, BandLevelsFollowFromTheCurveAsInEveryCatalogueRecord)
{
    // Every record's stored band levels must equal, exactly, what bandLevelsOfCurve computes from
    // its stored curve.
    for (const auto& record : kTargetProfiles)
        EXPECT_EQ (bandLevelsOfCurve (record.responseDb), record.bandLevelsDb) << record.id;
}

TEST (MeasurementRecipe, RoundsLikeTheCatalogueGenerator)
{
    struct Case
    {
        double x;
        int decimals;
        double expected;
    };
    // The decimal nearest the exact binary value: 2.675 is stored just below
    // 2.675 and 1.005 just below 1.005; true ties go to even; no minus zero.
    const Case cases[] = {{2.675, 2, 2.67}, {1.005, 2, 1.0},        {0.125, 2, 0.12},    {0.375, 2, 0.38},
                          {-0.004, 2, 0.0}, {-1.23456, 4, -1.2346}, {27.699999, 2, 27.7}};
    for (const auto& c : cases)
    {
        EXPECT_EQ (roundToDecimals (c.x, c.decimals), c.expected) << c.x;
        // EXPECT_EQ cannot tell −0.0 from 0.0. This check fails only when the result carries a
        // sign bit while the expected value is zero.
        EXPECT_FALSE (std::signbit (roundToDecimals (c.x, c.decimals)) && c.expected == 0.0) << c.x;
    }
}

TEST (MeasurementRecipe, AnyGridIsCarriedOntoTheDatasetGridThroughItsOwnPoints)
{
    // A coarse grid's points are met exactly where the dataset grid has them;
    // beyond its ends the first and last levels hold.
    const std::vector<double> f{20.0, 100.0, 1000.0, 10000.0};
    const std::vector<double> v{-3.0, 1.0, 0.0, 4.0};
    const auto grid = onDatasetGrid (f, v);
    // The dataset grid's end points take the coarse grid's end levels, −3 and 4 dB.
    EXPECT_EQ (grid.front(), -3.0);
    EXPECT_EQ (grid.back(), 4.0);
    for (std::size_t i = 0; i < grid.size(); ++i)
    {
        // Only checked where the dataset grid holds 100 Hz exactly; there the coarse point's level
        // must come through unchanged.
        if (kDatasetFrequenciesHz[i] == 100.0)
        {
            EXPECT_EQ (grid[i], 1.0);
        }
        if (kDatasetFrequenciesHz[i] >= 10000.0)
        {
            EXPECT_EQ (grid[i], 4.0);
        }
    }

    // On the dataset grid itself nothing changes.
    const auto same = onDatasetGrid (datasetFrequencies(), referencePlus (0, 0.5));
    for (std::size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ (same[i], kOverEarNeutralReferenceDb[i] + 0.5);
}
