#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrelo::kv
{

/** The files a correction can be exported to, for equalisers outside a DAW. */
enum class ExportFormat
{
    pipeWire,          ///< a filter-chain configuration for PipeWire (Linux desktops)
    equalizerApo,      ///< Equalizer APO's text format, which many other equalisers import
    easyEffects,       ///< an EasyEffects 7 output preset (JSON)
    impulseResponseWav ///< the correction's impulse response, mono 32-bit float WAV, for convolvers
};

inline constexpr std::array<ExportFormat, 4> kExportFormats{
    ExportFormat::pipeWire, ExportFormat::equalizerApo, ExportFormat::easyEffects, ExportFormat::impulseResponseWav};

/** The name the format goes by on the command line and in file names:
    "pipewire", "equalizerapo", "easyeffects" or "wav". */
std::string_view exportFormatName (ExportFormat format) noexcept;

/** The format with this name, ignoring case; nothing for any other text. */
std::optional<ExportFormat> exportFormatNamed (std::string_view name) noexcept;

/** What the file is, for messages: "PipeWire filter-chain configuration", ... */
std::string_view exportFormatDescription (ExportFormat format) noexcept;

/** The file name extension the format's consumers look for, with its dot. */
std::string_view exportFileExtension (ExportFormat format) noexcept;

/** Only the impulse response depends on a sample rate; every other format is
    computed by the equaliser at the rate it runs at. */
constexpr bool exportUsesSampleRate (ExportFormat format) noexcept
{
    return format == ExportFormat::impulseResponseWav;
}

} // namespace ostrelo::kv
