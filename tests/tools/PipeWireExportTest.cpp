// The exported PipeWire configuration loaded into a real, private PipeWire
// daemon: a sweep played through the filter-chain with pw-play and recorded
// with pw-record must have the response `kavorin correction` predicts, level
// included. Nothing links itself here (there is no session manager), so the
// test configures the ports and links them as a session manager would. A
// sweep the graph damaged on the way (a busy machine) is told apart by
// comparing it with the plug-in's own output and set aside; the signal is
// played again until one arrives whole.
#include "ChildProcesses.h"
#include "ToolProcess.h"
#include "dsp/FilterBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int sweepLength = 48000;            // one second, 10 Hz to 24 kHz
constexpr int gapLength = 28800;              // 0.6 s of silence after each sweep, longer than any tail
constexpr int leadLength = 24000;             // silence before the first sweep
constexpr int sweeps = 3;                     // each one that arrives whole is measured
constexpr int markerLength = 2400;            // a 50 ms tone after the last gap: once it is recorded, all is
constexpr float amplitudes[] = {0.5f, 0.35f}; // left, right: the channels must not mix

const char* const sinkNode = "kavorin.correction";
const char* const outputNode = "kavorin.correction.output";
const char* const playNode = "kavorin.test.play";
const char* const recordNode = "kavorin.test.record";

/** A logarithmic sweep with 10 ms raised-cosine fades at both ends. */
std::vector<float> logSweep()
{
    const double f1 = 10.0, f2 = 24000.0, span = std::log (f2 / f1);
    const double seconds = sweepLength / rate;
    const int fade = 480;
    std::vector<float> s ((std::size_t) sweepLength);
    for (int i = 0; i < sweepLength; ++i)
    {
        const double t = i / rate;
        const double phase =
            2.0 * juce::MathConstants<double>::pi * f1 * seconds / span * (std::exp (t / seconds * span) - 1.0);
        double w = 1.0;
        if (i < fade)
            w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / fade);
        else if (i > sweepLength - fade)
            w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (sweepLength - i) / fade);
        s[(std::size_t) i] = (float) (w * std::sin (phase));
    }
    return s;
}

std::complex<double> spectrumAt (const float* x, int n, double frequencyHz, double scale)
{
    // A rotating phasor, renormalised now and then so its length stays 1.
    const auto step = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequencyHz / rate);
    std::complex<double> turn = 1.0, sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        sum += (double) x[i] * scale * turn;
        turn *= step;
        if ((i & 1023) == 1023)
            turn /= std::abs (turn);
    }
    return sum;
}

/** First and last sample of each stretch where the signal is above -60 dB,
    stretches being apart by more than half a gap. */
std::vector<std::pair<int, int>> loudStretches (const float* x, int n)
{
    std::vector<std::pair<int, int>> loud;
    for (int i = 0; i < n; ++i)
        if (std::fabs (x[i]) > 1e-3f)
        {
            if (loud.empty() || i - loud.back().second > gapLength / 2)
                loud.emplace_back (i, i);
            loud.back().second = i;
        }
    return loud;
}

/** The left channel of the float WAV pw-record is still writing: its
    samples follow the "data" tag; the header is finished only at the end. */
std::vector<float> recordedSoFar (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto tag = bytes.find ("data");
    std::vector<float> left;
    if (tag == std::string::npos || tag > 4096)
        return left;
    for (std::size_t at = tag + 8; at + 8 <= bytes.size(); at += 8)
    {
        float v = 0.0f;
        std::memcpy (&v, bytes.data() + at, sizeof (v));
        left.push_back (v);
    }
    return left;
}

bool isMarker (const std::pair<int, int>& stretch)
{
    const int length = stretch.second - stretch.first;
    return length > markerLength / 2 && length < 2 * markerLength;
}

/** The tone after the last sweep has arrived whole, so everything played
    before it has arrived or is lost. A sweep damaged on the way cannot hide
    it: the tone is the last short stretch, well after the first sweep. */
bool endMarkerRecorded (const std::vector<float>& left)
{
    const auto loud = loudStretches (left.data(), (int) left.size());
    return loud.size() >= 2 && isMarker (loud.back()) &&
           loud.back().first - loud.front().first > (sweeps - 1) * (sweepLength + gapLength) &&
           loud.back().second < (int) left.size() - gapLength / 2;
}

/** What the plug-in itself makes of the played sweep (and the gap after it):
    its filter bank at the pair's band gains, times the safety trim. */
std::vector<float> pluginOutput (const std::vector<float>& sweep, float amplitude, const std::array<float, 14>& gainsDb,
                                 float safetyAttenuationDb)
{
    ostrelo::kv::FilterBank bank;
    bank.configure (rate, gainsDb);
    const auto trim = (float) std::pow (10.0, -(double) safetyAttenuationDb / 20.0);
    std::vector<float> out ((std::size_t) (sweepLength + gapLength));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = bank.process (i < sweep.size() ? amplitude * sweep[i] : 0.0f, 0) * trim;
    return out;
}

/** How far a recorded sweep strays from the plug-in's own output, sample by
    sample: the largest RMS difference over 256-sample blocks, in dB relative
    to the sweep's amplitude. The two filters differ by hundredths of a dB
    (about -55 dB here); a stretch the graph lost or filled with silence
    differs by the signal itself (0 dB). `recordedStart` is where the recorded
    sweep's loud stretch starts; the best alignment within a few samples of
    it is taken. */
double worstBlockDifferenceDb (const float* recorded, int recordedLength, int recordedStart, int expectedStart,
                               const std::vector<float>& expected, float amplitude)
{
    const int n = (int) expected.size();
    double best = std::numeric_limits<double>::infinity();
    for (int shift = -8; shift <= 8; ++shift)
    {
        const int offset = recordedStart - expectedStart + shift;
        if (offset < 0 || offset + n > recordedLength)
            continue;
        double worstBlock = 0.0;
        for (int block = 0; block < n; block += 256)
        {
            double sum = 0.0;
            const int end = std::min (n, block + 256);
            for (int i = block; i < end; ++i)
            {
                const double d = (double) recorded[offset + i] - (double) expected[(std::size_t) i];
                sum += d * d;
            }
            worstBlock = std::max (worstBlock, std::sqrt (sum / (end - block)));
        }
        best = std::min (best, worstBlock);
    }
    return std::isfinite (best) ? 20.0 * std::log10 (std::max (best, 1e-12) / amplitude) : 0.0;
}

std::string readText (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tail (const std::string& path)
{
    const auto text = readText (path);
    return text.size() > 3000 ? text.substr (text.size() - 3000) : text;
}

/** A private folder outside the build tree: the daemon's socket path must
    stay short, and everything goes when the test ends. */
struct TemporaryFolder
{
    TemporaryFolder()
    {
        char pattern[] = "/tmp/kavorin-pipewire-XXXXXX";
        if (::mkdtemp (pattern) != nullptr)
            path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!path.empty())
            juce::File (path).deleteRecursively();
    }
    std::string path;
};

const char* const daemonConfig = R"(# A private daemon: no session manager, no D-Bus, a dummy driver at 48 kHz.
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    default.clock.rate = 48000
    default.clock.allowed-rates = [ 48000 ]
    # Long cycles leave the players slack on a loaded machine.
    default.clock.quantum = 4096
    default.clock.min-quantum = 4096
    default.clock.max-quantum = 4096
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-access }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name    = support.node.driver
            node.name       = Dummy-Driver
            priority.driver = 20000
        }
    }
]
)";

class PrivatePipeWire
{
public:
    explicit PrivatePipeWire (const std::string& root) : root (root)
    {
        const std::string path = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin";
        for (const auto* folder : {"/run", "/config", "/config/daemon.conf.d", "/home", "/home/config", "/logs"})
            juce::File (root + folder).createDirectory();
        ::chmod ((root + "/run").c_str(), 0700);
        clientEnvironment = {"PATH=" + path,
                             "HOME=" + root + "/home",
                             "XDG_CONFIG_HOME=" + root + "/home/config",
                             "XDG_RUNTIME_DIR=" + root + "/run",
                             "PIPEWIRE_RUNTIME_DIR=" + root + "/run",
                             "DBUS_SESSION_BUS_ADDRESS=disabled:",
                             "LANG=C"};
        daemonEnvironment = clientEnvironment;
        daemonEnvironment.push_back ("PIPEWIRE_CONFIG_DIR=" + root + "/config");
    }

    std::string configFolder() const { return root + "/config"; }
    std::string log (const char* name) const { return root + "/logs/" + name; }

    bool startDaemon()
    {
        std::ofstream (root + "/config/daemon.conf") << daemonConfig;
        daemon = processes.start ({"pipewire", "-c", "daemon.conf"}, daemonEnvironment, log ("pipewire.out"),
                                  log ("pipewire.err"));
        return daemon > 0;
    }

    bool daemonRunning()
    {
        int status = 0;
        return daemon > 0 && !processes.hasEnded (daemon, status);
    }

    ChildProcesses::Finished command (const std::vector<std::string>& args, Clock::time_point deadline)
    {
        return processes.run (args, clientEnvironment, root + "/logs",
                              std::min (deadline, Clock::now() + std::chrono::seconds (10)));
    }

    /** Every port PipeWire lists, "node:port" a line. */
    std::string ports (Clock::time_point deadline)
    {
        const auto out = command ({"pw-link", "--output"}, deadline).out;
        return out + command ({"pw-link", "--input"}, deadline).out;
    }

    /** Polls until every named port is listed, the daemon dies or the deadline passes.
        `nudge` runs now and then while waiting. */
    template <typename Nudge>
    bool waitForPorts (const std::vector<std::string>& wanted, Clock::time_point deadline, Nudge&& nudge)
    {
        auto nextNudge = Clock::now();
        while (Clock::now() < deadline && daemonRunning())
        {
            if (Clock::now() >= nextNudge)
            {
                nudge();
                nextNudge = Clock::now() + std::chrono::seconds (1);
            }
            const auto listed = ports (deadline);
            bool all = true;
            for (const auto& p : wanted)
                all = all && listed.find (p + "\n") != std::string::npos;
            if (all)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    bool link (const std::string& from, const std::string& to, Clock::time_point deadline)
    {
        const auto r = command ({"pw-link", from, to}, deadline);
        return r.exited && r.status == 0;
    }

    pid_t startClient (const std::vector<std::string>& args, const char* name)
    {
        return processes.start (args, clientEnvironment, log ((std::string (name) + ".out").c_str()),
                                log ((std::string (name) + ".err").c_str()));
    }

    ChildProcesses processes;

private:
    std::string root;
    std::vector<std::string> clientEnvironment, daemonEnvironment;
    pid_t daemon = -1;
};

/** Ports in dsp mode, as a session manager sets them on an adapter node. */
std::string dspPortConfig (const char* direction)
{
    return std::string ("{ \"direction\": \"") + direction +
           "\", \"mode\": \"dsp\", \"format\": { \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": "
           "\"F32P\", \"rate\": 48000, \"channels\": 2, \"position\": [ \"FL\", \"FR\" ] } }";
}

std::string streamProperties (const char* name)
{
    return std::string ("{ node.name = ") + name +
           " node.autoconnect = false adapter.auto-port-config = { mode = dsp monitor = false position = preserve } }";
}
} // namespace

TEST (PipeWireExport, ARealPipeWireDaemonPlaysThePredictedResponse)
{
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::seconds (120);

    TemporaryFolder folder;
    ASSERT_FALSE (folder.path.empty());
    PrivatePipeWire pw (folder.path);

    // The file exactly as a user installs it, among the daemon's drop-in files.
    const auto config = pw.configFolder() + "/daemon.conf.d/kavorin.conf";
    const auto exported = runTool ({"export", "Sennheiser HD 600", "flat", "--format", "pipewire", config});
    ASSERT_EQ (exported.exitCode, 0) << exported.err;

    const auto predictedRun = runTool ({"correction", "Sennheiser HD 600", "flat", "--json", "--response"});
    ASSERT_EQ (predictedRun.exitCode, 0) << predictedRun.err;
    juce::var predicted;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (predictedRun.out.c_str()), predicted).wasOk());
    const auto response = predicted["response"];
    ASSERT_EQ (response.size(), 241);

    // Stereo test signal: three sweeps, left and right at different levels,
    // then a short tone that marks the end.
    const auto sweep = logSweep();
    const int markerStart = leadLength + sweeps * (sweepLength + gapLength);
    // A second of silence after the marker: what pw-play may drop when it ends is silence.
    const int total = markerStart + markerLength + 48000;
    juce::AudioBuffer<float> signal (2, total);
    signal.clear();
    for (int s = 0; s < sweeps; ++s)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sweepLength; ++i)
                signal.setSample (ch, leadLength + s * (sweepLength + gapLength) + i,
                                  amplitudes[ch] * sweep[(std::size_t) i]);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < markerLength; ++i)
            signal.setSample (ch, markerStart + i,
                              0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    const auto playFile = folder.path + "/play.wav";
    {
        auto stream = juce::File (playFile).createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, total));
    }

    // The plug-in's own output for each channel's sweep, to tell a sweep the
    // graph damaged on the way (a busy machine) from one it filtered.
    std::array<float, 14> gainsDb{};
    ASSERT_EQ (predicted["bands"].size(), 14);
    for (int b = 0; b < 14; ++b)
        gainsDb[(std::size_t) b] = (float) (double) predicted["bands"][b]["gainDb"];
    const auto attenuationDb = (float) (double) predicted["safetyAttenuationDb"];
    const std::vector<float> pluginSweep[2] = {pluginOutput (sweep, amplitudes[0], gainsDb, attenuationDb),
                                               pluginOutput (sweep, amplitudes[1], gainsDb, attenuationDb)};
    // Where the left channel's sweep becomes loud, as the recording's stretches are found.
    const int pluginStart = loudStretches (pluginSweep[0].data(), (int) pluginSweep[0].size()).front().first;

    ASSERT_TRUE (pw.startDaemon());
    std::string play = "play", record = "record"; // the current attempt's log names
    const auto logs = [&]
    {
        return "pipewire's log:\n" + tail (pw.log ("pipewire.err")) + "\npw-play:\n" +
               tail (pw.log ((play + ".err").c_str())) + "\npw-record:\n" + tail (pw.log ((record + ".err").c_str()));
    };

    // Without a session manager the filter-chain's adapters have no ports
    // until someone sets their port configuration.
    const std::vector<std::string> filterPorts{
        std::string (sinkNode) + ":playback_FL", std::string (sinkNode) + ":playback_FR",
        std::string (outputNode) + ":output_FL", std::string (outputNode) + ":output_FR"};
    ASSERT_TRUE (pw.waitForPorts (
        filterPorts, deadline,
        [&]
        {
            pw.command ({"pw-cli", "set-param", sinkNode, "PortConfig", dspPortConfig ("Input")}, deadline);
            pw.command ({"pw-cli", "set-param", outputNode, "PortConfig", dspPortConfig ("Output")}, deadline);
        }))
        << "the filter-chain's ports never appeared\n"
        << logs();

    // The graph runs in real time without realtime priority, so a machine
    // busy enough can make it lose or pad a stretch of a sweep. Such a sweep
    // is reported and set aside; the signal is played again (new streams,
    // same daemon and filter-chain) until a sweep comes through whole. Every
    // whole sweep is held to 0.02 dB.
    constexpr int maxAttempts = 4;
    int clean = 0, attempt = 0;
    double worst = 0.0, worstAt = 0.0;
    std::string setAside;
    while (clean == 0 && attempt < maxAttempts && Clock::now() < deadline)
    {
        ++attempt;
        const auto suffix = "." + std::to_string (attempt);
        play = "play" + suffix;
        record = "record" + suffix;
        const auto playName = playNode + suffix, recordName = recordNode + suffix;
        const auto recordFile = folder.path + "/" + record + ".wav";

        const pid_t recorder = pw.startClient ({"pw-record", "--rate", "48000", "--channels", "2", "--format", "f32",
                                                "--properties", streamProperties (recordName.c_str()), recordFile},
                                               record.c_str());
        ASSERT_GT (recorder, 0);
        const std::string recordIn = recordName + ":input_";
        ASSERT_TRUE (pw.waitForPorts ({recordIn + "FL", recordIn + "FR"}, deadline, [] {})) << logs();
        ASSERT_TRUE (pw.link (std::string (outputNode) + ":output_FL", recordIn + "FL", deadline)) << logs();
        ASSERT_TRUE (pw.link (std::string (outputNode) + ":output_FR", recordIn + "FR", deadline)) << logs();

        const pid_t player =
            pw.startClient ({"pw-play", "--properties", streamProperties (playName.c_str()), playFile}, play.c_str());
        ASSERT_GT (player, 0);
        const std::string playOut = playName + ":output_";
        ASSERT_TRUE (pw.waitForPorts ({playOut + "FL", playOut + "FR"}, deadline, [] {})) << logs();
        ASSERT_TRUE (pw.link (playOut + "FL", std::string (sinkNode) + ":playback_FL", deadline)) << logs();
        ASSERT_TRUE (pw.link (playOut + "FR", std::string (sinkNode) + ":playback_FR", deadline)) << logs();

        // pw-play may end before the graph has carried its last samples to
        // the recorder, so the recording is watched until the tone after the
        // last sweep is in it.
        // The signal lasts 6.3 s; a marker lost on the way is waited for no
        // longer than three times that.
        const auto attemptDeadline = std::min (deadline, Clock::now() + std::chrono::seconds (20));
        bool markerArrived = false;
        while (!(markerArrived = endMarkerRecorded (recordedSoFar (recordFile))) && Clock::now() < attemptDeadline &&
               pw.daemonRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ASSERT_TRUE (pw.daemonRunning()) << "the PipeWire daemon ended\n" << logs();

        int playStatus = -1;
        const bool playEnded = pw.processes.waitForEnd (player, playStatus, attemptDeadline);
        if (!playEnded)
            pw.processes.stop (player, SIGTERM);
        pw.processes.stop (recorder, SIGINT);
        ASSERT_TRUE (!playEnded || playStatus == 0) << "pw-play failed\n" << logs();

        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (juce::File (recordFile).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << logs();
        ASSERT_EQ (reader->sampleRate, rate);
        ASSERT_EQ (reader->numChannels, 2u);
        juce::AudioBuffer<float> recorded (2, (int) reader->lengthInSamples);
        reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, true);

        const auto loud = loudStretches (recorded.getReadPointer (0), recorded.getNumSamples());
        std::cout << "PipeWire: attempt " << attempt << ": " << recorded.getNumSamples() << " samples recorded"
                  << (markerArrived ? "" : ", the end marker never arrived") << "\n";
        for (std::size_t k = 0; k < loud.size(); ++k)
        {
            const auto [first, last] = loud[k];
            if (k + 1 == loud.size() && isMarker (loud[k]))
                continue;
            const int from = last - sweepLength - gapLength / 2, to = last + gapLength / 2;
            double difference = -std::numeric_limits<double>::infinity();
            for (int ch = 0; ch < 2; ++ch)
                difference = std::max (difference,
                                       worstBlockDifferenceDb (recorded.getReadPointer (ch), recorded.getNumSamples(),
                                                               first, pluginStart, pluginSweep[ch], amplitudes[ch]));
            if (difference > -40.0 || from < 0 || to > recorded.getNumSamples())
            {
                const auto line = "a sweep at " + std::to_string (first) + ".." + std::to_string (last) +
                                  " was damaged on the way (" + juce::String (difference, 1).toStdString() +
                                  " dB from the plug-in's output in its worst block); not measured";
                std::cout << "PipeWire: " << line << "\n";
                setAside += "\n  " + line;
                continue;
            }

            double sweepWorst = 0.0, sweepWorstAt = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < response.size(); ++i)
                {
                    const double f = (double) response[i]["frequencyHz"];
                    const double measured =
                        20.0 *
                        std::log10 (std::abs (spectrumAt (recorded.getReadPointer (ch) + from, to - from, f, 1.0)) /
                                    std::abs (spectrumAt (sweep.data(), sweepLength, f, amplitudes[ch])));
                    const double deviation = std::fabs (measured - (double) response[i]["outputDb"]);
                    if (deviation > sweepWorst)
                        sweepWorst = deviation, sweepWorstAt = f;
                }
            std::cout << "PipeWire: sweep at " << first << ".." << last << " (" << juce::String (difference, 1)
                      << " dB from the plug-in's output): largest deviation " << juce::String (sweepWorst, 5)
                      << " dB at " << juce::String (sweepWorstAt, 1) << " Hz\n";
            ++clean;
            EXPECT_LT (sweepWorst, 0.02) << "at " << sweepWorstAt << " Hz";
            if (sweepWorst > worst)
                worst = sweepWorst, worstAt = sweepWorstAt;
        }
    }
    ASSERT_GE (clean, 1) << "no sweep came through whole in " << attempt << " attempts:" << setAside << "\n" << logs();

    const auto seconds = std::chrono::duration<double> (Clock::now() - started).count();
    RecordProperty ("worstDeviationDb", juce::String (worst, 5).toStdString());
    RecordProperty ("worstDeviationAtHz", juce::String (worstAt, 1).toStdString());
    RecordProperty ("attempts", attempt);
    std::cout << "PipeWire: largest deviation from the predicted response " << juce::String (worst, 5) << " dB at "
              << juce::String (worstAt, 1) << " Hz over 241 frequencies, both channels and " << clean
              << " whole sweeps; " << attempt << (attempt == 1 ? " attempt; " : " attempts; ")
              << juce::String (seconds, 1) << " s\n";
}
