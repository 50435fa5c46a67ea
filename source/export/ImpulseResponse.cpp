#include "ImpulseResponse.h"

#include "../dsp/FilterBank.h"

#include <cmath>
#include <cstring>

namespace ostrelo::kv
{

std::vector<float> correctionImpulseResponse (const std::array<float, 14>& bandGainsDb, float safetyAttenuationDb,
                                              double sampleRate)
{
    FilterBank bank;
    bank.configure (sampleRate, bandGainsDb);
    const auto trim = (float) std::pow (10.0, -(double) safetyAttenuationDb / 20.0);

    // Run on until a whole second has stayed 80 dB below the cut: longer
    // than any band's period, so the decaying ringing cannot come back, and
    // what follows adds nothing the cut could notice. The cap only guards
    // against gains no correction produces.
    const double negligible = std::pow (10.0, (kImpulseTailDb - 80.0) / 20.0);
    const auto quietSpan = (std::size_t) std::ceil (sampleRate);
    const auto cap = (std::size_t) std::ceil (sampleRate * 20.0);

    std::vector<float> response;
    std::size_t lastAudible = 0;
    for (std::size_t n = 0; n < cap && n <= lastAudible + quietSpan; ++n)
    {
        const float y = bank.process (n == 0 ? 1.0f : 0.0f, 0) * trim;
        response.push_back (y);
        if (std::fabs ((double) y) >= negligible)
            lastAudible = n;
    }

    // Cut where the samples left out, added up, stay below the tail level:
    // leaving them out then moves the response at no frequency by more than
    // that, and each of them is below it too.
    const double tailLimit = std::pow (10.0, kImpulseTailDb / 20.0);
    double leftOut = 0.0;
    std::size_t end = response.size();
    while (end > 1 && leftOut + std::fabs ((double) response[end - 1]) < tailLimit)
        leftOut += std::fabs ((double) response[--end]);
    response.resize (end);
    return response;
}

namespace
{
void put16 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back ((std::uint8_t) (v & 0xff));
    out.push_back ((std::uint8_t) ((v >> 8) & 0xff));
}

void put32 (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

void putTag (std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) tag[i]);
}
} // namespace

std::vector<std::uint8_t> floatWavFile (const std::vector<float>& samples, int sampleRate)
{
    constexpr std::uint32_t bytesPerSample = 4;
    constexpr std::uint32_t fmtSize = 18, factSize = 4;
    const auto dataSize = (std::uint32_t) samples.size() * bytesPerSample;

    std::vector<std::uint8_t> out;
    out.reserve (58 + dataSize);
    putTag (out, "RIFF");
    put32 (out, 4 + (8 + fmtSize) + (8 + factSize) + (8 + dataSize));
    putTag (out, "WAVE");

    putTag (out, "fmt ");
    put32 (out, fmtSize);
    put16 (out, 3); // IEEE float
    put16 (out, 1); // mono
    put32 (out, (std::uint32_t) sampleRate);
    put32 (out, (std::uint32_t) sampleRate * bytesPerSample);
    put16 (out, bytesPerSample); // bytes per frame
    put16 (out, 32);
    put16 (out, 0); // no extension

    putTag (out, "fact");
    put32 (out, factSize);
    put32 (out, (std::uint32_t) samples.size());

    putTag (out, "data");
    put32 (out, dataSize);
    for (const float s : samples)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &s, sizeof (bits));
        put32 (out, bits);
    }
    return out;
}

} // namespace ostrelo::kv
