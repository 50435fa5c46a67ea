#pragma once

#include "HeadphoneProfile.h"
#include "MeasurementRecipe.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelo::kv
{

/** A headphone model the user brought in from a measurement file: a record
    like the catalogue's (its `imported` flag set, no id), with a name of the
    user's choosing and the form whose neutral reference it was prepared
    against. Immutable once made, so it is shared by pointer. */
class ImportedProfile
{
public:
    /** Longest name kept, in characters; longer names are cut. */
    static constexpr std::size_t maxNameLength = 80;

    /** The name of an import whose name is empty. */
    static constexpr const char* defaultName = "Imported measurement";

    /** A prepared measurement under a name (cleaned up as described at `cleanName`). */
    static std::shared_ptr<const ImportedProfile> fromPrepared (std::string_view name, std::uint8_t formFactor,
                                                                const PreparedCurve& prepared);

    /** What a saved project keeps: the name, the form and the 121 curve values.
        The band levels are derived from the curve again. nullptr when the form
        is not 0..2, the curve has another length, or a value is not a finite
        level within the catalogue's range; such a part is not an import. */
    static std::shared_ptr<const ImportedProfile> fromStored (std::string_view name, int formFactor,
                                                              const std::vector<double>& responseDb);

    const HeadphoneProfile& profile() const noexcept { return record; }
    const std::string& name() const noexcept { return displayName; }
    std::uint8_t formFactor() const noexcept { return record.formFactor; }

    /** "imported-" and 16 hexadecimal digits computed from the name, the form
        and the curve: the same import always gets the same text, and it can
        never equal a catalogue id (those name their form). Where models are
        listed by id (the recent lists), this stands for the import. */
    const std::string& contentId() const noexcept { return identity; }

    /** Whether a text has the form of a contentId. */
    static bool isContentId (std::string_view text) noexcept;

    /** The name as it is kept: valid UTF-8, control characters as blanks,
        surrounding blanks trimmed, at most maxNameLength characters, and
        defaultName when nothing is left. */
    static std::string cleanName (std::string_view name);

    ImportedProfile (const ImportedProfile&) = delete;
    ImportedProfile& operator= (const ImportedProfile&) = delete;

private:
    ImportedProfile (std::string_view name, std::uint8_t formFactor, const PreparedCurve& prepared);

    std::string displayName;
    HeadphoneProfile record;
    std::string identity;
};

/** "over-ear", "in-ear" or "earbud" for the forms 0, 1 and 2. */
const char* formWord (std::uint8_t formFactor) noexcept;

/** The form a word names (the words above, any case), if any. */
std::optional<std::uint8_t> formFromWord (std::string_view word) noexcept;

/** A measurement file's text made into an imported model, or why it cannot be. */
struct MeasurementImport
{
    std::shared_ptr<const ImportedProfile> profile;
    std::string error; ///< one line for the user; empty on success
};

MeasurementImport importMeasurement (std::string_view fileBytes, std::uint8_t formFactor, std::string_view name);

/** The name an import gets by default: the file's name without its folder and
    its last extension ("Measurements/My HD 650.csv" gives "My HD 650"). */
std::string nameFromFilePath (std::string_view path);

} // namespace ostrelo::kv
