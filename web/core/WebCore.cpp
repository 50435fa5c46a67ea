// The plug-in's catalogue, search and correction maths as a WebAssembly
// module for the web tool. Plain C functions over the JUCE-free core: the page
// reads numbers straight out of the module's memory and never computes a
// correction itself, so it cannot disagree with the plug-in.
//
// Text crosses as UTF-8 C strings. A returned pointer stays valid until the
// next call of the same function; the page copies what it needs at once.
#include "catalogue/HeadphoneCatalogue.h"
#include "catalogue/ImportedProfile.h"
#include "catalogue/MeasurementText.h"
#include "catalogue/ModelSearch.h"
#include "dsp/CorrectionCalculator.h"
#include "dsp/FilterFrequencies.h"
#include "editor/GraphScale.h"
#include "editor/QualityNote.h"
#include "export/CorrectionExport.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv = ostrelo::kv;

namespace
{
kv::ModelSide sideOf (int side) noexcept
{
    return side == 0 ? kv::ModelSide::source : kv::ModelSide::destination;
}

/** The result index that stands for a side's imported measurement: no
    catalogue index comes near it, so clamping never turns one into the other. */
constexpr int importedIndex = -100;

/** The measurement file each side was last given, as the plug-in imports one. */
std::shared_ptr<const kv::ImportedProfile> imports[2];
std::string importError;

std::shared_ptr<const kv::ImportedProfile>& importOf (int side) noexcept
{
    return imports[side == 0 ? 0 : 1];
}

/** The record behind a result index, clamped as the picker clamps; nullptr for
    FLAT. The imported index without an import is clamped like any other index
    (to the first source model, or to FLAT). */
const kv::HeadphoneProfile* recordOf (int side, int index) noexcept
{
    if (index == importedIndex && importOf (side) != nullptr)
        return &importOf (side)->profile();
    if (sideOf (side) == kv::ModelSide::source)
        return &kv::sourceProfile (index);
    return kv::targetProfile (index);
}

/** The name the picker shows for a result index, or the import's own name. */
std::string labelOf (int side, int index)
{
    if (index == importedIndex && importOf (side) != nullptr)
        return importOf (side)->name();
    return kv::labelForResult (sideOf (side), index);
}

const char* keep (std::string& buffer, std::string text)
{
    buffer = std::move (text);
    return buffer.c_str();
}

// Bits of kv_model_flags and kv_preview_flags.
enum Flags
{
    flagMeasured = 1 << 0,
    flagConsumerCheck = 1 << 1,
    flagListeningReference = 1 << 2,
    flagFlat = 1 << 3,
    formFactorShift = 4, // two bits: 0 over-ear, 1 in-ear, 2 earbud
    flagSourceMeasured = 1 << 6,
    flagDestinationMeasured = 1 << 7,
    flagSourceImported = 1 << 8,
    flagDestinationImported = 1 << 9,
};

std::vector<int> searchResults;

/** The last correction computed, with what the page shows beside it. */
struct Current
{
    kv::CorrectionPreview preview{};
    std::string qualityNote;
    float graphRange = 12.0f;
    double sampleRate = 48000.0;
};

Current current;

/** The last file kv_export made. */
struct Export
{
    std::vector<std::uint8_t> bytes;
    std::string fileName;
};

Export exported;

/** The name a model goes by in exported files: "FLAT" for FLAT, as the tool writes it. */
std::string exportNameOf (int side, int index)
{
    if (side == 1 && recordOf (side, index) == nullptr)
        return kv::kFlatResultBrand;
    return labelOf (side, index);
}
} // namespace

extern "C"
{
    //==============================================================================
    // Catalogue and picker rules. side: 0 source (indices 0..329), 1 destination
    // (0 FLAT, 1..408 the models). Indices are clamped as the plug-in clamps them.

    EMSCRIPTEN_KEEPALIVE int kv_model_count (int side)
    {
        return kv::modelCount (sideOf (side));
    }

    EMSCRIPTEN_KEEPALIVE int kv_first_model_index (int side)
    {
        return kv::firstModelIndex (sideOf (side));
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_label (int side, int index)
    {
        return kv::labelForResult (sideOf (side), index);
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_brand (int side, int index)
    {
        return kv::brandForResult (sideOf (side), index);
    }

    /** Stable model id, or "" for FLAT. */
    EMSCRIPTEN_KEEPALIVE const char* kv_model_id (int side, int index)
    {
        const auto* record = recordOf (side, index);
        return record == nullptr ? "" : record->id;
    }

    /** Result index of the model with exactly this id, or -1. */
    EMSCRIPTEN_KEEPALIVE int kv_index_for_id (int side, const char* id)
    {
        return kv::resultIndexForModelId (sideOf (side), id == nullptr ? "" : id);
    }

    EMSCRIPTEN_KEEPALIVE int kv_model_flags (int side, int index)
    {
        const auto* record = recordOf (side, index);
        if (record == nullptr)
            return flagMeasured | flagFlat;

        int flags = (record->formFactor & 3) << formFactorShift;
        if (record->measured)
            flags |= flagMeasured;
        if (kv::isConsumerCheckResult (sideOf (side), index))
            flags |= flagConsumerCheck;
        if (kv::isListeningReference (*record))
            flags |= flagListeningReference;
        return flags;
    }

    /** Destination index a new plug-in instance starts on (the source starts on 0). */
    EMSCRIPTEN_KEEPALIVE int kv_default_destination()
    {
        return kv::defaultDestinationIndex();
    }

    /** Who measured the model (rig in brackets); "" when nobody has yet, and for FLAT. */
    EMSCRIPTEN_KEEPALIVE const char* kv_measured_by (int side, int index)
    {
        const auto* record = recordOf (side, index);
        return record == nullptr || !record->measured ? "" : record->measurementSource;
    }

    /** "owner/repo@commit" (or "owner/repo") the data was taken from; "" when unmeasured, and for FLAT. */
    EMSCRIPTEN_KEEPALIVE const char* kv_dataset_revision (int side, int index)
    {
        static std::string buffer;
        const auto* record = recordOf (side, index);
        return keep (buffer, record == nullptr ? std::string() : kv::datasetRevisionOf (*record));
    }

    /** Number of the side's models that have a measurement (FLAT not counted). */
    EMSCRIPTEN_KEEPALIVE int kv_measured_count (int side)
    {
        return kv::measuredModelCount (sideOf (side));
    }

    /** The side's brands as the picker's brand grid lists them, one per line. */
    EMSCRIPTEN_KEEPALIVE const char* kv_brands (int side)
    {
        static std::string buffer;
        std::string text;
        for (const auto& brand : kv::brandsFor (sideOf (side)))
            text += brand + '\n';
        return keep (buffer, std::move (text));
    }

    /** The picker's search; returns the number of results, ranked at kv_search_results(). */
    EMSCRIPTEN_KEEPALIVE int kv_search (int side, const char* text, const char* brand)
    {
        searchResults = kv::searchModels (sideOf (side), text == nullptr ? "" : text, brand == nullptr ? "" : brand);
        return (int) searchResults.size();
    }

    EMSCRIPTEN_KEEPALIVE const int* kv_search_results()
    {
        return searchResults.data();
    }

    //==============================================================================
    // Frequency tables.

    EMSCRIPTEN_KEEPALIVE const double* kv_band_frequencies()
    {
        return kv::filterFrequencies.data();
    }

    EMSCRIPTEN_KEEPALIVE const double* kv_response_frequencies()
    {
        return kv::kResponseFrequenciesHz.data();
    }

    EMSCRIPTEN_KEEPALIVE const double* kv_preview_frequencies()
    {
        return kv::kPreviewFrequenciesHz.data();
    }

    //==============================================================================
    // The correction, exactly as the plug-in's processor computes it for a source
    // index, a destination index (0 FLAT) and the host's sample rate. The result
    // stays in the module until the next call; the accessors below read it.

    EMSCRIPTEN_KEEPALIVE void kv_correct (int sourceIndex, int destinationIndex, double sampleRate)
    {
        current.preview =
            kv::computeCorrection (*recordOf (0, sourceIndex), recordOf (1, destinationIndex), sampleRate);
        current.sampleRate = kv::previewSampleRate (sampleRate);
        current.graphRange = graphDecibelRange (current.preview);
        current.qualityNote = qualityNoteFor (current.preview, labelOf (0, sourceIndex), labelOf (1, destinationIndex));
    }

    EMSCRIPTEN_KEEPALIVE const float* kv_preview_gains()
    {
        return current.preview.bandGainsDb.data();
    }

    EMSCRIPTEN_KEEPALIVE const float* kv_preview_correction()
    {
        return current.preview.correctionDb.data();
    }

    EMSCRIPTEN_KEEPALIVE const float* kv_preview_source_response()
    {
        return current.preview.sourceResponseDb.data();
    }

    EMSCRIPTEN_KEEPALIVE const float* kv_preview_target_response()
    {
        return current.preview.targetResponseDb.data();
    }

    EMSCRIPTEN_KEEPALIVE float kv_preview_peak()
    {
        return current.preview.peakDb;
    }

    EMSCRIPTEN_KEEPALIVE float kv_preview_dip()
    {
        return current.preview.dipDb;
    }

    EMSCRIPTEN_KEEPALIVE float kv_preview_attenuation()
    {
        return current.preview.safetyAttenuationDb;
    }

    EMSCRIPTEN_KEEPALIVE double kv_preview_sample_rate()
    {
        return current.sampleRate;
    }

    EMSCRIPTEN_KEEPALIVE int kv_preview_flags()
    {
        const auto& p = current.preview;
        return (p.isFlat ? flagFlat : 0) | (p.isListeningReference ? flagListeningReference : 0) |
               (p.isConsumerCheck ? flagConsumerCheck : 0) | (p.isSourceMeasured ? flagSourceMeasured : 0) |
               (p.isDestinationMeasured ? flagDestinationMeasured : 0) | (p.isSourceImported ? flagSourceImported : 0) |
               (p.isDestinationImported ? flagDestinationImported : 0);
    }

    /** The window's quality note for the pair. */
    EMSCRIPTEN_KEEPALIVE const char* kv_preview_quality_note()
    {
        return current.qualityNote.c_str();
    }

    /** The graph's symmetric level range in dB (12..24), as the window picks it. */
    EMSCRIPTEN_KEEPALIVE float kv_preview_graph_range()
    {
        return current.graphRange;
    }

    //==============================================================================
    // A measurement file of the user's own, made into a model exactly as the
    // plug-in imports one. Each side keeps one import; the result index
    // importedIndex (-100) names it in kv_correct.

    EMSCRIPTEN_KEEPALIVE int kv_max_import_bytes()
    {
        return (int) kv::kMaxMeasurementFileBytes;
    }

    /** Reads a file's bytes as the side's import. 1 on success; 0 when the file
        is refused (kv_import_error says why), leaving the side's import as it was. */
    EMSCRIPTEN_KEEPALIVE int kv_import (int side, const char* bytes, int length, int formFactor, const char* name)
    {
        if (formFactor < 0 || formFactor > 2)
        {
            importError = "unknown form; a measurement is of over-ear, in-ear or earbud headphones";
            return 0;
        }
        auto result = kv::importMeasurement (std::string_view (bytes, (std::size_t) (length < 0 ? 0 : length)),
                                             (std::uint8_t) formFactor, name == nullptr ? "" : name);
        if (result.profile == nullptr)
        {
            importError = result.error;
            return 0;
        }
        importError.clear();
        importOf (side) = std::move (result.profile);
        return 1;
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_import_error()
    {
        return importError.c_str();
    }

    /** Brings back an import the page kept (its name, form and 121 curve values),
        checked as a saved project's import is. 1 on success, 0 when refused. */
    EMSCRIPTEN_KEEPALIVE int kv_restore_import (int side, const char* name, int formFactor, const double* responseDb)
    {
        if (responseDb == nullptr)
            return 0;
        auto profile =
            kv::ImportedProfile::fromStored (name == nullptr ? "" : name, formFactor,
                                             std::vector<double> (responseDb, responseDb + kv::kNumResponsePoints));
        if (profile == nullptr)
            return 0;
        importOf (side) = std::move (profile);
        return 1;
    }

    EMSCRIPTEN_KEEPALIVE int kv_has_import (int side)
    {
        return importOf (side) != nullptr ? 1 : 0;
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_imported_name (int side)
    {
        return importOf (side) != nullptr ? importOf (side)->name().c_str() : "";
    }

    EMSCRIPTEN_KEEPALIVE int kv_imported_form (int side)
    {
        return importOf (side) != nullptr ? importOf (side)->formFactor() : 0;
    }

    /** The import's 121-point prepared curve, or nullptr without an import. */
    EMSCRIPTEN_KEEPALIVE const double* kv_imported_curve (int side)
    {
        return importOf (side) != nullptr ? importOf (side)->profile().responseDb.data() : nullptr;
    }

    //==============================================================================
    // The correction as files for equalisers outside a DAW, written by the same
    // code as `kavorin export`. Formats by number, 0 .. kv_export_format_count() - 1.

    EMSCRIPTEN_KEEPALIVE int kv_export_format_count()
    {
        return (int) kv::kExportFormats.size();
    }

    /** "pipewire", "equalizerapo", "easyeffects" or "wav", as the tool names them. */
    EMSCRIPTEN_KEEPALIVE const char* kv_export_format_name (int format)
    {
        static std::string buffer;
        if (format < 0 || format >= kv_export_format_count())
            return "";
        return keep (buffer, std::string (kv::exportFormatName (kv::kExportFormats[(std::size_t) format])));
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_export_format_description (int format)
    {
        static std::string buffer;
        if (format < 0 || format >= kv_export_format_count())
            return "";
        return keep (buffer, std::string (kv::exportFormatDescription (kv::kExportFormats[(std::size_t) format])));
    }

    /** 1 when the format's file depends on the sample rate (the impulse response). */
    EMSCRIPTEN_KEEPALIVE int kv_export_uses_sample_rate (int format)
    {
        return format >= 0 && format < kv_export_format_count() &&
                       kv::exportUsesSampleRate (kv::kExportFormats[(std::size_t) format])
                   ? 1
                   : 0;
    }

    /** Makes one format's file for a pair, as `kavorin export` makes it at this
        rate. Returns 0 when made (kv_export_bytes, kv_export_size and
        kv_export_file_name then hold it), 1 when the correction is off (a side
        has no measurement), 2 for a rate out of range, 3 for an unknown format. */
    EMSCRIPTEN_KEEPALIVE int kv_export (int sourceIndex, int destinationIndex, int format, int sampleRate)
    {
        exported = {};
        if (format < 0 || format >= kv_export_format_count())
            return 3;
        if (sampleRate < kv::kMinExportSampleRate || sampleRate > kv::kMaxExportSampleRate)
            return 2;

        const auto exportFormat = kv::kExportFormats[(std::size_t) format];
        const auto preview =
            kv::computeCorrection (*recordOf (0, sourceIndex), recordOf (1, destinationIndex), (double) sampleRate);
        const auto input =
            kv::exportInputFor (preview, exportNameOf (0, sourceIndex), exportNameOf (1, destinationIndex));
        auto file = kv::exportCorrection (exportFormat, input, sampleRate);
        switch (file.outcome)
        {
            case kv::ExportOutcome::made:
                break;
            case kv::ExportOutcome::correctionOff:
                return 1;
            case kv::ExportOutcome::sampleRateOutOfRange:
                return 2;
        }
        exported.bytes = std::move (file.bytes);
        exported.fileName = kv::exportFileName (exportFormat, input, sampleRate);
        return 0;
    }

    EMSCRIPTEN_KEEPALIVE const std::uint8_t* kv_export_bytes()
    {
        return exported.bytes.data();
    }

    EMSCRIPTEN_KEEPALIVE int kv_export_size()
    {
        return (int) exported.bytes.size();
    }

    EMSCRIPTEN_KEEPALIVE const char* kv_export_file_name()
    {
        return exported.fileName.c_str();
    }
}
