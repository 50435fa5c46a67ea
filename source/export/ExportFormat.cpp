/*
 * Maps each export format to its command-line name, description and file extension through
 * switches, and maps a name back to a format by searching kExportFormats. Because the lookup
 * compares against exportFormatName, names and lookup cannot drift apart.
 */
#include "ExportFormat.h"

namespace ostrelo::kv
{

std::string_view exportFormatName (ExportFormat format) noexcept
{
    switch (format)
    {
        case ExportFormat::pipeWire:
            return "pipewire";
        case ExportFormat::equalizerApo:
            return "equalizerapo";
        case ExportFormat::easyEffects:
            return "easyeffects";
        case ExportFormat::impulseResponseWav:
            return "wav";
    }
    // Reached only with a value outside the four enumerators, giving an empty view.
    return {};
}

std::optional<ExportFormat> exportFormatNamed (std::string_view name) noexcept
{
    // Only `a` is lowered; `b` is always one of the lower-case format names, so "WAV" matches
    // "wav".
    const auto sameIgnoringCase = [] (std::string_view a, std::string_view b)
    {
        // The size check comes first, so indexing `b` stays in range.
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const char c = (a[i] >= 'A' && a[i] <= 'Z') ? (char) (a[i] - 'A' + 'a') : a[i];
            if (c != b[i])
                return false;
        }
        return true;
    };

    // Empty or unknown text matches no format and gives std::nullopt.
    for (const auto format : kExportFormats)
        if (sameIgnoringCase (name, exportFormatName (format)))
            return format;
    return std::nullopt;
}

std::string_view exportFormatDescription (ExportFormat format) noexcept
{
    switch (format)
    {
        case ExportFormat::pipeWire:
            return "PipeWire filter-chain configuration";
        case ExportFormat::equalizerApo:
            return "Equalizer APO configuration";
        case ExportFormat::easyEffects:
            return "EasyEffects output preset";
        case ExportFormat::impulseResponseWav:
            return "impulse response";
    }
    return {};
}

std::string_view exportFileExtension (ExportFormat format) noexcept
{
    switch (format)
    {
        case ExportFormat::pipeWire:
            return ".conf";
        case ExportFormat::equalizerApo:
            return ".txt";
        case ExportFormat::easyEffects:
            return ".json";
        case ExportFormat::impulseResponseWav:
            return ".wav";
    }
    return {};
}

} // namespace ostrelo::kv
