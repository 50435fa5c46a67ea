// A measurement prepared in the plug-in must give what the catalogue's own
// preparation gives for the same file. The proof runs over every measured row
// of the published data beside the repository (../shared/measurements) and is
// skipped, saying so, where that folder is absent.
#include "catalogue/MeasurementRecipe.h"
#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/MeasurementText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrelo::kv;

namespace
{
std::string measurementsDir()
{
    // The environment variable, when set, overrides the folder compiled in as
    // KAVORIN_MEASUREMENTS_DIR.
    if (const char* dir = std::getenv ("KAVORIN_MEASUREMENTS_DIR"))
        return dir;
    return KAVORIN_MEASUREMENTS_DIR;
}

// Reads the whole file in binary mode so that line endings reach the parsers unchanged. Returns
// false, leaving text untouched, when the file cannot be opened.
bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Quotes only switch whether commas split the line, and are not kept; carriage returns are dropped
// so CRLF files parse. For example, "a,b",c gives a,b and c. Every line yields at least one cell.
std::vector<std::string> splitCsvLine (const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (const char c : line)
    {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
        {
            cells.push_back (cell);
            cell.clear();
        }
        else if (c != '\r')
            cell += c;
    }
    cells.push_back (cell);
    return cells;
}

/** Rows of a CSV file with a header, as name -> value maps. */
std::vector<std::map<std::string, std::string>> readCsv (const std::string& path)
{
    // A missing file gives no rows, which SetUp takes as absent data. The first line names the
    // columns. Blank lines are skipped and extra cells are ignored, while a short row lacks the
    // later keys, so row.at on them throws std::out_of_range.
    std::string text;
    if (!readFile (path, text))
        return {};
    std::istringstream lines (text);
    std::string line;
    std::getline (lines, line);
    const auto header = splitCsvLine (line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline (lines, line))
    {
        if (line.empty())
            continue;
        const auto cells = splitCsvLine (line);
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i)
            row[header[i]] = cells[i];
        rows.push_back (row);
    }
    return rows;
}

// Any word other than over-ear and in-ear becomes form 2, so an unknown form in index.csv is not
// reported here.
std::uint8_t formOf (const std::string& word)
{
    return word == "over-ear" ? 0 : word == "in-ear" ? 1 : 2;
}

// One published row: its raw measurement text and the curve and band levels that curves.csv lists
// for it.
struct MeasuredRow
{
    std::string id;
    std::uint8_t form = 0;
    std::string rawText;
    PreparedCurve expected; ///< curves.csv
};

class PublishedData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto dir = measurementsDir();
        const auto curves = readCsv (dir + "/curves.csv");
        // GTEST_SKIP in SetUp skips the test body, so a checkout without the data reports a skip
        // with a message instead of a failure.
        if (curves.empty())
            GTEST_SKIP() << "no measurement data at " << dir << " (curves.csv missing): the recipe proof is skipped";

        std::map<std::string, std::uint8_t> forms;
        for (const auto& row : readCsv (dir + "/index.csv"))
            forms[row.at ("id")] = formOf (row.at ("form"));

        for (const auto& row : curves)
        {
            MeasuredRow m;
            m.id = row.at ("id");
            // The count is checked first because forms[m.id] would otherwise insert form 0 for an
            // unknown id.
            ASSERT_EQ (forms.count (m.id), 1u) << m.id << " is in curves.csv but not in index.csv";
            m.form = forms[m.id];
            ASSERT_TRUE (readFile (dir + "/raw/" + m.id + ".csv", m.rawText)) << m.id;
            // Columns r0… and b0… hold the response points and band levels; a missing column
            // throws from row.at.
            for (int i = 0; i < kNumResponsePoints; ++i)
                m.expected.responseDb[(std::size_t) i] = std::stod (row.at ("r" + std::to_string (i)));
            for (int k = 0; k < kNumBands; ++k)
                m.expected.bandLevelsDb[(std::size_t) k] = std::stod (row.at ("b" + std::to_string (k)));
            rows.push_back (std::move (m));
        }
    }

    std::vector<MeasuredRow> rows;
};

PreparedCurve prepareText (const std::string& text, std::uint8_t form)
{
    const auto measurement = readMeasurementText (text);
    // EXPECT rather than ASSERT, so a text that fails to read is reported and preparation still
    // runs on what came back.
    EXPECT_TRUE (measurement.ok()) << measurement.error;
    return prepareMeasurement (measurement.frequencyHz, measurement.levelDb, form);
}

// Keeps the largest absolute difference seen for curve points and for band levels, with the id
// where each occurred. The strict comparison keeps the first id on a tie, and a perfect match
// leaves the ids empty.
struct Deviation
{
    double curve = 0.0, band = 0.0;
    std::string curveId, bandId;

    void take (const std::string& id, const PreparedCurve& got, const PreparedCurve& want)
    {
        for (std::size_t i = 0; i < got.responseDb.size(); ++i)
            if (const double d = std::abs (got.responseDb[i] - want.responseDb[i]); d > curve)
                curve = d, curveId = id;
        for (std::size_t k = 0; k < got.bandLevelsDb.size(); ++k)
            if (const double d = std::abs (got.bandLevelsDb[k] - want.bandLevelsDb[k]); d > band)
                band = d, bandId = id;
    }
};

// Writes a tab-separated copy of the measurement on the given number of log-spaced frequencies,
// from its first frequency to its last. Each level is interpolated linearly in log frequency
// between the two original points around it. Since f only grows, j only moves forward.
std::string resampledText (const std::string& rawText, int points)
{
    const auto original = readMeasurementText (rawText);
    const double lo = original.frequencyHz.front(), hi = original.frequencyHz.back();
    std::string text = "* resampled onto " + std::to_string (points) + " log-spaced points\n";
    std::size_t j = 0;
    for (int n = 0; n < points; ++n)
    {
        // The ends land exactly on the original's, so nothing is extrapolated.
        const double f = n == points - 1 ? hi : lo * std::pow (hi / lo, (double) n / (points - 1));
        while (j + 2 < original.frequencyHz.size() && original.frequencyHz[j + 1] <= f)
            ++j;
        const double t = (std::log (f) - std::log (original.frequencyHz[j])) /
                         (std::log (original.frequencyHz[j + 1]) - std::log (original.frequencyHz[j]));
        const double v = original.levelDb[j] + (original.levelDb[j + 1] - original.levelDb[j]) * t;
        char line[64];
        std::snprintf (line, sizeof (line), "%.4f\t%.4f\n", f, v);
        text += line;
    }
    return text;
}
} // namespace

//==============================================================================
TEST_F (PublishedData, EveryMeasuredRowGivesTheCataloguesCurveAndBands)
{
    // The catalogue holds 404 measured targets, so fewer than 400 rows would leave most of the
    // catalogue unproved.
    ASSERT_GE (rows.size(), 400u) << "curves.csv holds fewer measured rows than the catalogue";

    Deviation fromCurvesCsv;
    int identicalToCatalogue = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // Each row is prepared once and compared twice: within tolerance against curves.csv, and
        // exactly against the catalogue record.
        const auto got = prepareText (row.rawText, row.form);
        fromCurvesCsv.take (row.id, got, row.expected);

        // The catalogue's generator follows the same steps operation for
        // operation, so its record is met exactly.
        const int target = findTargetById (row.id);
        ASSERT_GE (target, 0);
        const auto& record = kTargetProfiles[(std::size_t) target];
        EXPECT_EQ (got.responseDb, record.responseDb);
        EXPECT_EQ (got.bandLevelsDb, record.bandLevelsDb);
        // A bool adds as 0 or 1, counting the rows that match in both arrays.
        identicalToCatalogue += got.responseDb == record.responseDb && got.bandLevelsDb == record.bandLevelsDb;
    }

    std::printf ("%zu measured rows; largest difference to curves.csv: curve %.4f dB (%s), bands %.5f dB (%s); "
                 "%d rows identical to their catalogue record\n",
                 rows.size(), fromCurvesCsv.curve, fromCurvesCsv.curveId.c_str(), fromCurvesCsv.band,
                 fromCurvesCsv.bandId.c_str(), identicalToCatalogue);
    // Curves may differ from curves.csv by one 0.01 dB step, band levels by 0.001 dB.
    EXPECT_LE (fromCurvesCsv.curve, 0.01 + 1e-9);
    EXPECT_LE (fromCurvesCsv.band, 0.001);
}

// A file on a coarser grid than the dataset's only samples the response; what
// falls between its points is lost. 300 log points (about 30 per octave) keep
// every band level within 0.1 dB; the curve point nearest a notch narrower
// than that spacing may move more (0.23 dB for Monoprice M1060 at 4.6 kHz),
// and from 500 points on every curve point stays within 0.1 dB as well.
TEST_F (PublishedData, AMeasurementOnAnotherGridLandsWithinATenthOfADecibel)
{
    struct Case
    {
        int points;
        double curveTolerance, bandTolerance;
    };
    // 300 points allow 0.25 dB on the curve and 500 points allow 0.1 dB; band levels get 0.1 dB in
    // both.
    for (const auto& c : {Case{300, 0.25, 0.1}, Case{500, 0.1, 0.1}})
    {
        Deviation worst;
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.id);
            // The resampled copy is compared with curves.csv within tolerance, not exactly with
            // the catalogue record.
            worst.take (row.id, prepareText (resampledText (row.rawText, c.points), row.form), row.expected);
        }

        std::printf ("%d-point copies of %zu rows: curve within %.4f dB (%s), bands within %.4f dB (%s)\n", c.points,
                     rows.size(), worst.curve, worst.curveId.c_str(), worst.band, worst.bandId.c_str());
        EXPECT_LE (worst.curve, c.curveTolerance + 1e-9) << c.points << " points, " << worst.curveId;
        EXPECT_LE (worst.band, c.bandTolerance + 1e-9) << c.points << " points, " << worst.bandId;
    }
}
