/*
 * Looks up catalogue records by index, id or display name, and tells where a measured record's
 * data came from. Source indices are clamped onto the table, while destination indices are shifted
 * by one so that 0 or less means no record. Every search goes through findRow, which compares one
 * chosen string member of each row with the text.
 */
#include "HeadphoneCatalogue.h"

#include <algorithm>

namespace ostrelo::kv
{

namespace
{
template <std::size_t N, typename Field>
int findRow (const std::array<HeadphoneProfile, N>& table, std::string_view text, Field field) noexcept
{
    // No record has an empty id or name; refusing early keeps a blank
    // saved value from ever matching a malformed future row.
    if (text.empty())
        return -1;

    // A linear scan where the first match wins, so a duplicate value resolves to its lowest row.
    for (std::size_t row = 0; row < N; ++row)
        if (std::string_view (table[row].*field) == text)
            return static_cast<int> (row);

    return -1;
}
} // namespace

const HeadphoneProfile& sourceProfile (int sourceIndex) noexcept
{
    // Out-of-range indices are clamped: -5 gives row 0 and 1000 gives row 329.
    return kSourceProfiles[static_cast<std::size_t> (std::clamp (sourceIndex, 0, kNumSourceProfiles - 1))];
}

const HeadphoneProfile* targetProfile (int destinationIndex) noexcept
{
    if (destinationIndex <= 0)
        return nullptr;

    // Destination 1 is row 0, and any index of 408 or more is row 407.
    return &kTargetProfiles[static_cast<std::size_t> (std::min (destinationIndex, kNumTargetProfiles) - 1)];
}

int findSourceById (std::string_view id) noexcept
{
    return findRow (kSourceProfiles, id, &HeadphoneProfile::id);
}

int findTargetById (std::string_view id) noexcept
{
    return findRow (kTargetProfiles, id, &HeadphoneProfile::id);
}

int findTargetByName (std::string_view name) noexcept
{
    return findRow (kTargetProfiles, name, &HeadphoneProfile::name);
}

int defaultDestinationIndex() noexcept
{
    const int row = findTargetByName ("Sony MDR-7506");
    // The row is shifted by one into a destination index, because index 0 is the FLAT choice.
    return row >= 0 ? row + 1 : 2;
}

std::string datasetRevisionOf (const HeadphoneProfile& p)
{
    if (!p.measured)
        return {};

    std::string text = p.measurementDataset;
    // The "@" and the revision are appended only when a revision was recorded.
    if (p.measurementRevision[0] != '\0')
        text += std::string ("@") + p.measurementRevision;
    return text;
}

} // namespace ostrelo::kv
