#pragma once

#include "../dsp/CorrectionPreview.h"
#include "ExportFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrelo::kv
{

/** What every export format is made from: the plug-in's band gains and
    safety attenuation for a pair, and the pair's display names for the
    files' titles and comments. */
struct ExportInput
{
    std::array<float, 14> bandGainsDb{};
    float safetyAttenuationDb = 0.5f;
    std::string sourceName;      ///< the headphones worn, e.g. "Sennheiser HD 600"
    std::string destinationName; ///< "FLAT" or the model to experience
    bool correctionOff = false;  ///< a side has no measurement: there is nothing to export
};

ExportInput exportInputFor (const CorrectionPreview& preview, std::string sourceName, std::string destinationName);

/** Rates an impulse response can be made at. */
inline constexpr int kMinExportSampleRate = 8000;
inline constexpr int kMaxExportSampleRate = 768000;
inline constexpr int kDefaultExportSampleRate = 48000;

enum class ExportOutcome
{
    made,                ///< `bytes` hold the whole file
    correctionOff,       ///< a side has no measurement, so the plug-in applies no correction
    sampleRateOutOfRange ///< an impulse response was asked for at a rate outside the range above
};

struct ExportedFile
{
    ExportOutcome outcome = ExportOutcome::made;
    std::vector<std::uint8_t> bytes;
    std::size_t impulseResponseLength = 0; ///< samples in an impulse response file
};

/** The file for one format. `sampleRate` matters only for the impulse response. */
ExportedFile exportCorrection (ExportFormat format, const ExportInput& input,
                               int sampleRate = kDefaultExportSampleRate);

/** "Sennheiser HD 600 -> FLAT", on one line whatever the names hold. */
std::string exportTitle (const ExportInput& input);

/** A file name for the pair, without folder: "kavorin-sennheiser-hd-600-to-flat.conf";
    the impulse response names its rate: "kavorin-sennheiser-hd-600-to-flat-48000.wav".
    Only lower-case letters, digits, '-' and the extension's dot. */
std::string exportFileName (ExportFormat format, const ExportInput& input, int sampleRate = kDefaultExportSampleRate);

/** A name as it may appear inside a file: control characters (line breaks
    above all, which could start a line of configuration) become spaces. */
std::string oneLine (const std::string& text);

} // namespace ostrelo::kv
