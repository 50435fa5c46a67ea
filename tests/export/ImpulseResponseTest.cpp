// The impulse-response WAV: a well-formed float WAV holding exactly the
// plug-in's own cascade answering an impulse, cut where what is left out
// adds up to less than -120 dB, whose spectrum is the predicted response.
#include "ExportTestPairs.h"

#include "dsp/FilterBank.h"
#include "export/CorrectionExport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
namespace kv = ostrelo::kv;
using namespace export_pairs;

// What the JUCE reader reports of a file; all zero and empty when the bytes are not a WAV it can
// open.
struct ReadWav
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    bool floatingPoint = false;
    std::vector<float> samples;
};

ReadWav readWav (const std::vector<std::uint8_t>& bytes)
{
    ReadWav wav;
    // Made with new because createReaderFor, given true, takes ownership of the stream and deletes
    // it even when opening fails.
    auto* stream = new juce::MemoryInputStream (bytes.data(), bytes.size(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream, true));
    if (reader == nullptr)
        return wav;
    wav.channels = (int) reader->numChannels;
    wav.bits = (int) reader->bitsPerSample;
    wav.rate = reader->sampleRate;
    wav.floatingPoint = reader->usesFloatingPointData;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // Only channel 0 is kept, and the test expects exactly one channel.
    wav.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return wav;
}

// Little-endian: the bytes 0x10 0x00 0x00 0x00 give 16.
std::uint32_t le32 (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (std::uint32_t) b[at] | (std::uint32_t) b[at + 1] << 8 | (std::uint32_t) b[at + 2] << 16 |
           (std::uint32_t) b[at + 3] << 24;
}

/** The plug-in's bank and trim answering a unit impulse, run far past any tail. */
std::vector<float> cascadeAnswer (const kv::ExportInput& input, double rate, std::size_t length)
{
    kv::FilterBank bank;
    bank.configure (rate, input.bandGainsDb);
    // Turns the safety attenuation in dB into a linear factor: 6 dB gives 10^-0.3, about 0.501.
    const auto trim = (float) std::pow (10.0, -(double) input.safetyAttenuationDb / 20.0);
    std::vector<float> h (length);
    for (std::size_t n = 0; n < length; ++n)
        h[n] = bank.process (n == 0 ? 1.0f : 0.0f, 0) * trim;
    return h;
}

// Sums the whole response at a single frequency, a one-bin Fourier transform, and returns the
// magnitude in dB.
double spectrumDb (const std::vector<float>& h, double frequencyHz, double rate)
{
    std::complex<double> sum = 0.0;
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / rate;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -w * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (ImpulseResponseExport, IsTheCascadesOwnResponseCutBelowMinus120Db)
{
    const auto pairs = checkedPairs();
    // Only the first four pairs are run here, each at both rates.
    for (const auto& pair : {pairs[0], pairs[1], pairs[2], pairs[3]})
        for (const int rate : {44100, 48000})
        {
            SCOPED_TRACE (nameOf (kv::ModelSide::source, pair.source) + " -> " +
                          nameOf (kv::ModelSide::destination, pair.destination) + " at " + std::to_string (rate));
            const auto input = inputFor (pair);
            const auto file = kv::exportCorrection (kv::ExportFormat::impulseResponseWav, input, rate);
            ASSERT_EQ (file.outcome, kv::ExportOutcome::made);

            const auto wav = readWav (file.bytes);
            EXPECT_EQ (wav.channels, 1);
            EXPECT_EQ (wav.bits, 32);
            EXPECT_TRUE (wav.floatingPoint);
            EXPECT_EQ (wav.rate, rate);
            ASSERT_EQ (wav.samples.size(), file.impulseResponseLength);

            // The header as float WAV files have it: format tag 3, a "fact"
            // chunk with the length, and a data chunk of four bytes a sample.
            const auto& b = file.bytes;
            // A 58-byte header: the RIFF size at 4 is the file size less 8, the format tag at 20,
            // the fact chunk at 38 with its sample count at 46, and the data chunk at 50 with its
            // byte size at 54. With 1000 samples the file is 4058 bytes.
            EXPECT_EQ (std::string (b.begin(), b.begin() + 4), "RIFF");
            EXPECT_EQ (le32 (b, 4), b.size() - 8);
            EXPECT_EQ (b[20] | b[21] << 8, 3);
            EXPECT_EQ (std::string (b.begin() + 38, b.begin() + 42), "fact");
            EXPECT_EQ (le32 (b, 46), wav.samples.size());
            EXPECT_EQ (std::string (b.begin() + 50, b.begin() + 54), "data");
            EXPECT_EQ (le32 (b, 54), wav.samples.size() * 4);
            EXPECT_EQ (b.size(), 58 + wav.samples.size() * 4);

            const auto n = wav.samples.size();
            // Running three seconds past the file gives the tail after the cut room to die out, so
            // its sum can be measured.
            const auto answer = cascadeAnswer (input, rate, n + (std::size_t) (3 * rate));
            // The samples must match bit for bit, not within a tolerance.
            ASSERT_TRUE (std::equal (wav.samples.begin(), wav.samples.end(), answer.begin()));
            // Cut where what is left out, added up, stays below -120 dB, and not later.
            double leftOut = 0.0;
            // The sum of the magnitudes left out bounds how much the cut can change the response
            // at any frequency; 1e-6 is -120 dB, since 20 log10 1e-6 = -120.
            for (std::size_t i = n; i < answer.size(); ++i)
                leftOut += std::fabs ((double) answer[i]);
            EXPECT_LT (leftOut, 1e-6) << "the cut leaves out more than -120 dB";
            if (n > 1)
            {
                // Putting the last kept sample back into the sum must reach the bound, so a file
                // one sample shorter would break it.
                EXPECT_GE (leftOut + std::fabs ((double) answer[n - 1]), 1e-6) << "the file runs on past its tail";
            }

            // The expected curve is the correction less the safety attenuation at each preview
            // frequency, and it must hold within 0.01 dB.
            const auto predicted = KavorinAudioProcessor::calculateCorrection (pair.source, pair.destination, rate);
            double worst = 0.0;
            for (std::size_t i = 0; i < predicted.correctionDb.size(); ++i)
                worst = std::max (
                    worst, std::fabs (spectrumDb (wav.samples, kv::kPreviewFrequenciesHz[i], rate) -
                                      ((double) predicted.correctionDb[i] - (double) predicted.safetyAttenuationDb)));
            EXPECT_LT (worst, 0.01);
        }
}

TEST (ImpulseResponseExport, NeutralPairIsOneSampleOfTheTrim)
{
    const auto pairs = checkedPairs();
    // With the same model on both sides the bands leave the signal unchanged, so only the trim
    // remains and a single sample is enough.
    const auto input = inputFor (pairs[4]); // the same model on both sides
    const auto wav = readWav (kv::exportCorrection (kv::ExportFormat::impulseResponseWav, input).bytes);
    ASSERT_EQ (wav.samples.size(), 1u);
    EXPECT_FLOAT_EQ (wav.samples[0], (float) std::pow (10.0, -(double) input.safetyAttenuationDb / 20.0));
}

} // namespace
