/*
 * Turns a correction preview into the bytes of one export format and builds the title and file
 * name that go with it. exportInputFor copies the gains, attenuation and names into an
 * ExportInput. exportCorrection refuses when the correction is off, otherwise passes the input to
 * that format's writer and returns its bytes. Names go through oneLine before they appear inside a
 * file and through slug before they become part of a file name.
 */
#include "CorrectionExport.h"

#include "EasyEffectsPreset.h"
#include "EqualizerApoText.h"
#include "ImpulseResponse.h"
#include "PipeWireFilterChain.h"

#include <utility>

namespace ostrelo::kv
{

namespace
{
std::vector<std::uint8_t> bytesOf (const std::string& text)
{
    return {text.begin(), text.end()};
}

// Keeps digits and letters, lowering upper case, and turns each run of any other characters into
// one dash, with none at the start: "Sennheiser HD 600" gives "sennheiser-hd-600". Bytes outside
// ASCII also become dashes.
std::string slug (const std::string& name)
{
    std::string s;
    for (const char c : name)
    {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            s += c;
        else if (c >= 'A' && c <= 'Z')
            s += (char) (c - 'A' + 'a');
        else if (!s.empty() && s.back() != '-')
            s += '-';
    }
    // Drops a dash left by trailing punctuation or spaces; a name with no letters or digits falls
    // back to "model".
    while (!s.empty() && s.back() == '-')
        s.pop_back();
    return s.empty() ? "model" : s;
}
} // namespace

ExportInput exportInputFor (const CorrectionPreview& preview, std::string sourceName, std::string destinationName)
{
    ExportInput input;
    input.bandGainsDb = preview.bandGainsDb;
    input.safetyAttenuationDb = preview.safetyAttenuationDb;
    input.sourceName = std::move (sourceName);
    input.destinationName = std::move (destinationName);
    // Decided once here from the preview; exportCorrection checks it before it looks at the
    // format.
    input.correctionOff = isCorrectionOff (preview);
    return input;
}

ExportedFile exportCorrection (ExportFormat format, const ExportInput& input, int sampleRate)
{
    if (input.correctionOff)
        return {ExportOutcome::correctionOff, {}, 0};

    switch (format)
    {
        case ExportFormat::pipeWire:
            return {ExportOutcome::made, bytesOf (pipeWireFilterChainConfig (input)), 0};
        case ExportFormat::equalizerApo:
            return {ExportOutcome::made, bytesOf (equalizerApoText (input)), 0};
        case ExportFormat::easyEffects:
            return {ExportOutcome::made, bytesOf (easyEffectsPreset (input)), 0};
        case ExportFormat::impulseResponseWav:
            // Only the impulse response checks the rate; the text formats ignore sampleRate.
            if (sampleRate < kMinExportSampleRate || sampleRate > kMaxExportSampleRate)
                return {ExportOutcome::sampleRateOutOfRange, {}, 0};
            {
                const auto response =
                    correctionImpulseResponse (input.bandGainsDb, input.safetyAttenuationDb, (double) sampleRate);
                // The length is reported only for the impulse response, as its sample count.
                return {ExportOutcome::made, floatWavFile (response, sampleRate), response.size()};
            }
    }
    return {ExportOutcome::made, {}, 0};
}

std::string exportTitle (const ExportInput& input)
{
    return oneLine (input.sourceName) + " -> " + oneLine (input.destinationName);
}

std::string exportFileName (ExportFormat format, const ExportInput& input, int sampleRate)
{
    auto name = "kavorin-" + slug (input.sourceName) + "-to-" + slug (input.destinationName);
    // Only the WAV name carries a rate, e.g. "-48000".
    if (exportUsesSampleRate (format))
        name += "-" + std::to_string (sampleRate);
    return name + std::string (exportFileExtension (format));
}

std::string oneLine (const std::string& text)
{
    std::string s = text;
    for (auto& c : s)
        if ((unsigned char) c < 0x20 || c == 0x7f)
            c = ' ';
    return s;
}

} // namespace ostrelo::kv
