#pragma once

// Readers for the exported files that share nothing with the writers: they
// parse the text the way the equalisers document it and evaluate the filters
// with the textbook peaking design, so a fault in the writers (a wrong value,
// a missing band, a sign) shows up as a wrong response.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace export_readers
{

struct Peak
{
    double frequencyHz = 0.0, q = 0.0, gainDb = 0.0;
};

/** A file's filters and its overall gain (preamp, input gain, attenuation). */
struct ReadEqualiser
{
    std::vector<Peak> peaks;
    double levelDb = 0.0;
};

constexpr double pi = 3.14159265358979323846;

/** R. Bristow-Johnson's peaking equaliser, evaluated on the unit circle. */
inline double peakDb (const Peak& p, double frequencyHz, double rate)
{
    const double A = std::pow (10.0, p.gainDb / 40.0);
    const double w0 = 2.0 * pi * p.frequencyHz / rate;
    const double alpha = std::sin (w0) / (2.0 * p.q);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequencyHz / rate), z2 = z1 * z1;
    const auto h = ((1.0 + alpha * A) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha * A) * z2) /
                   ((1.0 + alpha / A) - 2.0 * std::cos (w0) * z1 + (1.0 - alpha / A) * z2);
    return 20.0 * std::log10 (std::abs (h));
}

inline double responseDb (const ReadEqualiser& eq, double frequencyHz, double rate)
{
    double db = eq.levelDb;
    for (const auto& p : eq.peaks)
        db += peakDb (p, frequencyHz, rate);
    return db;
}

inline std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back (line);
    }
    return out;
}

/** Equalizer APO: "Preamp: X dB" and "Filter N: ON PK Fc F Hz Gain G dB Q Q";
    '#' starts a comment. Nothing for a line it does not understand. */
inline std::optional<ReadEqualiser> readEqualizerApo (const std::string& text)
{
    ReadEqualiser eq;
    for (const auto& line : lines (text))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words (line);
        words.imbue (std::locale::classic());
        std::string w;
        words >> w;
        if (w == "Preamp:")
        {
            std::string unit;
            words >> eq.levelDb >> unit;
            if (!words || unit != "dB")
                return std::nullopt;
            continue;
        }
        if (w != "Filter")
            return std::nullopt;
        std::string number, on, type, fc, hz, gain, db, q;
        Peak p;
        words >> number >> on >> type >> fc >> p.frequencyHz >> hz >> gain >> p.gainDb >> db >> q >> p.q;
        if (!words || number.back() != ':' || on != "ON" || type != "PK" || fc != "Fc" || hz != "Hz" ||
            gain != "Gain" || db != "dB" || q != "Q")
            return std::nullopt;
        eq.peaks.push_back (p);
    }
    return eq;
}

/** EasyEffects: the "equalizer#0" of the output pipeline, one channel. The
    band list runs over "num-bands"; bands must be enabled bells. */
inline std::optional<ReadEqualiser> readEasyEffectsChannel (const juce::var& preset, const char* channel)
{
    const auto eqVar = preset["output"]["equalizer#0"];
    if (!eqVar.isObject() || (bool) eqVar["bypass"])
        return std::nullopt;
    ReadEqualiser eq;
    eq.levelDb = (double) eqVar["input-gain"] + (double) eqVar["output-gain"];
    const int bands = (int) eqVar["num-bands"];
    for (int k = 0; k < bands; ++k)
    {
        const auto band = eqVar[channel][juce::Identifier ("band" + juce::String (k))];
        if (band["type"].toString() != "Bell" || (bool) band["mute"] || (bool) band["solo"])
            return std::nullopt;
        eq.peaks.push_back ({(double) band["frequency"], (double) band["q"], (double) band["gain"]});
    }
    return eq;
}

/** One builtin node of a PipeWire filter-chain with its three controls. */
struct PipeWireNode
{
    std::string name, label;
    Peak controls;
};

struct PipeWireGraph
{
    std::vector<PipeWireNode> nodes;
    std::vector<std::pair<std::string, std::string>> links; ///< output port, input port
    std::string input, output;
    std::string sinkName, outputName;
};

inline std::string wordAfter (const std::string& line, const std::string& key)
{
    const auto at = line.find (key);
    if (at == std::string::npos)
        return {};
    std::istringstream rest (line.substr (at + key.size()));
    std::string w;
    rest >> w;
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"')
        w = w.substr (1, w.size() - 2);
    return w;
}

inline double numberAfter (const std::string& line, const std::string& key)
{
    std::istringstream in (wordAfter (line, key));
    in.imbue (std::locale::classic());
    double v = std::nan ("");
    in >> v;
    return v;
}

/** The parts of a filter-chain configuration this export uses, read line by line. */
inline PipeWireGraph readPipeWire (const std::string& text)
{
    PipeWireGraph g;
    bool inCapture = false, inPlayback = false;
    for (const auto& line : lines (text))
    {
        const auto start = line.find_first_not_of (' ');
        if (start == std::string::npos || line[start] == '#')
            continue;
        if (line.find ("type = builtin") != std::string::npos)
            g.nodes.push_back (
                {wordAfter (line, "name ="),
                 wordAfter (line, "label ="),
                 {numberAfter (line, "\"Freq\" ="), numberAfter (line, "\"Q\" ="), numberAfter (line, "\"Gain\" =")}});
        else if (line.find ("output =") != std::string::npos && line.find ("input =") != std::string::npos)
            g.links.emplace_back (wordAfter (line, "output ="), wordAfter (line, "input ="));
        else if (line.find ("inputs") != std::string::npos)
            g.input = wordAfter (line, "[");
        else if (line.find ("outputs") != std::string::npos)
            g.output = wordAfter (line, "[");
        else if (line.find ("capture.props") != std::string::npos)
            inCapture = true, inPlayback = false;
        else if (line.find ("playback.props") != std::string::npos)
            inPlayback = true, inCapture = false;
        else if (line.find ("node.name") != std::string::npos)
            (inCapture ? g.sinkName : g.outputName) = wordAfter (line, "=");
    }
    (void) inPlayback;
    return g;
}

/** The filters of a graph in the order its links run them, as PipeWire
    computes them: bq_peaking is the cookbook peak; a bq_highshelf at 0 Hz
    is a gain of its Gain in dB. Nothing when the links do not form one chain
    from the input to the output. */
inline std::optional<ReadEqualiser> pipeWireChain (const PipeWireGraph& g)
{
    ReadEqualiser eq;
    std::string port = g.input;
    for (std::size_t steps = 0; steps <= g.nodes.size(); ++steps)
    {
        const auto name = port.substr (0, port.find (':'));
        const PipeWireNode* node = nullptr;
        for (const auto& n : g.nodes)
            if (n.name == name)
                node = &n;
        if (node == nullptr || port != name + ":In")
            return std::nullopt;

        if (node->label == "bq_peaking")
            eq.peaks.push_back (node->controls);
        else if (node->label == "bq_highshelf" && node->controls.frequencyHz == 0.0)
            eq.levelDb += node->controls.gainDb;
        else
            return std::nullopt;

        const auto out = name + ":Out";
        if (out == g.output)
            return steps + 1 == g.nodes.size() ? std::optional<ReadEqualiser> (eq) : std::nullopt;
        port.clear();
        for (const auto& [from, to] : g.links)
            if (from == out)
                port = to;
    }
    return std::nullopt;
}

/** PipeWire's own arithmetic for a bq_peaking node (builtin filter-chain
    plug-in, 0.3.65): controls arrive as floats, the frequency is normalised
    in float, the design runs in double and the coefficients are stored as
    float. The response of those stored coefficients. */
inline double pipeWirePeakDb (const Peak& p, double frequencyHz, double rate)
{
    const float normalised = (float) p.frequencyHz * 2.0f / (float) rate;
    const double gain = (double) (float) p.gainDb, q = (double) (float) p.q;
    const double A = std::pow (10.0, gain / 40.0);
    const double w0 = pi * (double) normalised;
    const double alpha = std::sin (w0) / (2.0 * q), k = std::cos (w0);
    const double a0 = 1.0 + alpha / A;
    const auto f = [a0] (double v) { return (double) (float) (v * (1.0 / a0)); };
    const double b0 = f (1.0 + alpha * A), b1 = f (-2.0 * k), b2 = f (1.0 - alpha * A), a1 = f (-2.0 * k),
                 a2 = f (1.0 - alpha / A);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * frequencyHz / rate), z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
}

} // namespace export_readers
