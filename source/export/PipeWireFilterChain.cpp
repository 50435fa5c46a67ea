#include "PipeWireFilterChain.h"

#include "../dsp/Biquad.h"
#include "../dsp/CorrectionPreview.h"
#include "../dsp/FilterFrequencies.h"
#include "DecimalText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ostrelo::kv
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// The node names stay the same for every pair, so a new export installed
// under the same file name replaces the old device rather than adding one.
constexpr const char* sinkNodeName = "kavorin.correction";
constexpr const char* outputNodeName = "kavorin.correction.output";

/** |H|^2 of a biquad as a function of phi = sin^2(w/2), which avoids the
    cancellation of evaluating it on the unit circle near 0 Hz. */
struct SquaredMagnitude
{
    double n0, n1, n2, d0, d1, d2;

    static SquaredMagnitude of (double b0, double b1, double b2, double a1, double a2) noexcept
    {
        const double nSum = b0 + b1 + b2, dSum = 1.0 + a1 + a2;
        return {nSum * nSum, -4.0 * (b0 * b1 + 4.0 * b0 * b2 + b1 * b2), 16.0 * b0 * b2,
                dSum * dSum, -4.0 * (a1 + 4.0 * a2 + a1 * a2),           16.0 * a2};
    }

    double at (double phi) const noexcept { return (n0 + phi * (n1 + phi * n2)) / (d0 + phi * (d1 + phi * d2)); }
};

/** The coefficients PipeWire computes from a bq_peaking node's controls: the
    controls are single-precision floats, the normalised frequency is worked
    out in float, the design in double, and the results are stored as float. */
SquaredMagnitude pipeWireSection (float frequencyHz, float q, float gainDb, double sampleRate) noexcept
{
    const float normalised = frequencyHz * 2.0f / (float) sampleRate;
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double w0 = pi * (double) normalised;
    const double alpha = std::sin (w0) / (2.0 * (double) q);
    const double k = std::cos (w0);
    const double a0Inverse = 1.0 / (1.0 + alpha / A);
    const auto stored = [] (double v) { return (double) (float) v; };
    return SquaredMagnitude::of (stored ((1.0 + alpha * A) * a0Inverse), stored (-2.0 * k * a0Inverse),
                                 stored ((1.0 - alpha * A) * a0Inverse), stored (-2.0 * k * a0Inverse),
                                 stored ((1.0 - alpha / A) * a0Inverse));
}

/** The rates PipeWire most often runs at, and the squared-magnitude argument
    phi = sin^2(w/2) of every preview frequency at each. */
struct TuningPoints
{
    std::array<double, 2> rates{44100.0, 48000.0};
    std::array<std::array<double, kNumPreviewPoints>, 2> phi{};

    TuningPoints()
    {
        for (std::size_t r = 0; r < rates.size(); ++r)
            for (std::size_t i = 0; i < phi[r].size(); ++i)
            {
                const double s = std::sin (pi * std::min (0.49 * rates[r], kPreviewFrequenciesHz[i]) / rates[r]);
                phi[r][i] = s * s;
            }
    }
};

/** For every tuning point, PipeWire's squared magnitude of a band divided by
    the plug-in's. */
using RatioCurve = std::array<std::array<double, kNumPreviewPoints>, 2>;

RatioCurve roundingRatio (const TuningPoints& points, double frequencyHz, double q, float gainDb)
{
    RatioCurve ratio{};
    for (std::size_t r = 0; r < points.rates.size(); ++r)
    {
        const auto c = designPeak (points.rates[r], frequencyHz, kBandQ, (double) gainDb);
        const auto ideal = SquaredMagnitude::of (c.b0, c.b1, c.b2, c.a1, c.a2);
        const auto rounded = pipeWireSection ((float) frequencyHz, (float) q, gainDb, points.rates[r]);
        for (std::size_t i = 0; i < ratio[r].size(); ++i)
            ratio[r][i] = rounded.at (points.phi[r][i]) / ideal.at (points.phi[r][i]);
    }
    return ratio;
}

/** Largest deviation in dB of `others` times `band` from 1. */
double worstDb (const RatioCurve& others, const RatioCurve& band) noexcept
{
    double lowest = 1.0, highest = 1.0;
    for (std::size_t r = 0; r < others.size(); ++r)
        for (std::size_t i = 0; i < others[r].size(); ++i)
        {
            const double v = others[r][i] * band[r][i];
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
        }
    return 10.0 * std::max (std::log10 (highest), -std::log10 (lowest));
}

RatioCurve productExcept (const std::vector<RatioCurve>& bands, std::size_t skipped)
{
    RatioCurve p{};
    for (auto& rate : p)
        rate.fill (1.0);
    for (std::size_t k = 0; k < bands.size(); ++k)
        if (k != skipped)
            for (std::size_t r = 0; r < p.size(); ++r)
                for (std::size_t i = 0; i < p[r].size(); ++i)
                    p[r][i] *= bands[k][r][i];
    return p;
}

/** The gain as the text carries it, to 0.01 dB, which is what PipeWire reads. */
float gainAsWritten (float gainDb)
{
    const double hundredths = std::round (std::fabs ((double) gainDb) * 100.0) / 100.0;
    return (float) (gainDb < 0.0f ? -hundredths : hundredths);
}

std::string control (const char* name, const std::string& value)
{
    return "\"" + std::string (name) + "\" = " + value;
}

/** A node description must stay one quoted string. */
std::string quotable (const std::string& text)
{
    auto s = oneLine (text);
    std::replace (s.begin(), s.end(), '"', '\'');
    std::replace (s.begin(), s.end(), '\\', '/');
    return s;
}
} // namespace

std::array<PipeWirePeak, 14> pipeWirePeaksFor (const std::array<float, 14>& bandGainsDb)
{
    static const TuningPoints points;

    std::array<PipeWirePeak, 14> peaks{};
    std::vector<RatioCurve> ratios (peaks.size()); // 4 kB each: kept off the stack, which is small in a browser
    for (std::size_t k = 0; k < peaks.size(); ++k)
    {
        peaks[k] = {filterFrequencies[k], kBandQ, (double) gainAsWritten (bandGainsDb[k])};
        ratios[k] = roundingRatio (points, peaks[k].frequencyHz, kBandQ, (float) peaks[k].gainDb);
    }

    RatioCurve none{};
    for (auto& rate : none)
        rate.fill (1.0);
    constexpr double goodEnoughDb = 0.001;
    if (worstDb (productExcept (ratios, peaks.size()), none) <= goodEnoughDb)
        return peaks;

    // Only bands that PipeWire's rounding moves noticeably are tuned; the
    // others keep 1.35 rather than bend to absorb a neighbour's error.
    // Rounding errors of neighbouring bands overlap, so each tuned band's Q
    // is chosen against the error all the other bands leave; a few rounds
    // settle it.
    std::array<bool, 14> tuned{};
    for (std::size_t k = 0; k < peaks.size(); ++k)
        tuned[k] = worstDb (ratios[k], none) >= 0.0005;

    for (int round = 0; round < 3; ++round)
    {
        bool changed = false;
        for (std::size_t k = 0; k < peaks.size(); ++k)
        {
            if (!tuned[k])
                continue;
            const auto others = productExcept (ratios, k);
            double bestDb = worstDb (others, ratios[k]);
            // Nearest Q first, so that of equally good values the one closest to 1.35 wins.
            for (int step = 0; step <= kPipeWireQSteps; ++step)
                for (const int sign : {1, -1})
                {
                    const double q = std::round ((kBandQ + sign * step * kPipeWireQStep) * 1e5) / 1e5;
                    if (q == peaks[k].q)
                        continue;
                    const auto candidate = roundingRatio (points, peaks[k].frequencyHz, q, (float) peaks[k].gainDb);
                    const double d = worstDb (others, candidate);
                    if (d < bestDb)
                    {
                        bestDb = d;
                        peaks[k].q = q;
                        ratios[k] = candidate;
                        changed = true;
                    }
                }
        }
        if (!changed)
            break;
    }
    return peaks;
}

std::string pipeWireFilterChainConfig (const ExportInput& input)
{
    const auto title = exportTitle (input);
    const auto attenuation = fixedDecimal (-(double) input.safetyAttenuationDb, 1);

    std::string t;
    t += "# Kavorin headphone correction for PipeWire\n";
    t += "# " + title + "\n";
    t += "#\n";
    t += "# Fourteen peaking filters and the safety attenuation (" + attenuation + " dB): the\n";
    t += "# correction the Kavorin plug-in applies, as a stereo output device.\n";
    t += "#\n";
    t += "# Install it for your desktop session:\n";
    t += "#\n";
    t += "#     mkdir -p ~/.config/pipewire/pipewire.conf.d\n";
    t += "#     cp THIS-FILE ~/.config/pipewire/pipewire.conf.d/kavorin.conf\n";
    t += "#     systemctl --user restart pipewire\n";
    t += "#\n";
    t += "# (WirePlumber restarts with PipeWire; restart pipewire-pulse as well if\n";
    t += "# your desktop runs it.) A new output device named\n";
    t += "# \"Kavorin: " + quotable (title) + "\" appears: choose it in your sound settings,\n";
    t += "# or find its ID with \"wpctl status\" and run \"wpctl set-default ID\".\n";
    t += "# Everything played to it is corrected and passed on to your default\n";
    t += "# output. To remove it, delete the file and restart PipeWire. Install one\n";
    t += "# Kavorin file at a time: every export uses the same node names.\n";
    t += "#\n";
    t += "# Every band has Q 1.35. PipeWire keeps filter coefficients in single\n";
    t += "# precision, which moves the lowest bands slightly; the extra digits some\n";
    t += "# Q values carry make its filters land on the plug-in's response at\n";
    t += "# 44.1 and 48 kHz. The attenuation is a high shelf at 0 Hz, which is a\n";
    t += "# plain gain (a mixer node ignores its gain before PipeWire 0.3.81).\n";
    t += "\n";
    t += "context.modules = [\n";
    t += "    {   name = libpipewire-module-filter-chain\n";
    t += "        args = {\n";
    t += "            node.description = \"Kavorin: " + quotable (title) + "\"\n";
    t += "            media.name       = \"Kavorin: " + quotable (title) + "\"\n";
    t += "            filter.graph = {\n";
    t += "                nodes = [\n";
    const auto peaks = pipeWirePeaksFor (input.bandGainsDb);
    for (std::size_t k = 0; k < filterFrequencies.size(); ++k)
    {
        const auto& peak = peaks[k];
        t += "                    { type = builtin name = band" + std::to_string (k + 1) +
             " label = bq_peaking control = { " + control ("Freq", shortDecimal (peak.frequencyHz, 1)) + " " +
             control ("Q", shortDecimal (peak.q, 5)) + " " + control ("Gain", shortDecimal (peak.gainDb, 2)) + " } }\n";
    }
    t += "                    { type = builtin name = attenuation label = bq_highshelf control = { " +
         control ("Freq", "0") + " " + control ("Q", "1") + " " + control ("Gain", attenuation) + " } }\n";
    t += "                ]\n";
    t += "                links = [\n";
    for (std::size_t k = 1; k < filterFrequencies.size(); ++k)
        t += "                    { output = \"band" + std::to_string (k) + ":Out\" input = \"band" +
             std::to_string (k + 1) + ":In\" }\n";
    t += "                    { output = \"band" + std::to_string (filterFrequencies.size()) +
         ":Out\" input = \"attenuation:In\" }\n";
    t += "                ]\n";
    t += "                inputs  = [ \"band1:In\" ]\n";
    t += "                outputs = [ \"attenuation:Out\" ]\n";
    t += "            }\n";
    t += "            audio.channels = 2\n";
    t += "            audio.position = [ FL FR ]\n";
    t += "            capture.props = {\n";
    t += "                node.name   = \"" + std::string (sinkNodeName) + "\"\n";
    t += "                media.class = Audio/Sink\n";
    t += "            }\n";
    t += "            playback.props = {\n";
    t += "                node.name    = \"" + std::string (outputNodeName) + "\"\n";
    t += "                node.passive = true\n";
    t += "            }\n";
    t += "        }\n";
    t += "    }\n";
    t += "]\n";
    return t;
}

} // namespace ostrelo::kv
