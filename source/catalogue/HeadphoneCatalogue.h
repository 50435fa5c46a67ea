#pragma once

#include "CatalogueCounts.h"
#include "HeadphoneProfile.h"

#include <string>
#include <string_view>

namespace ostrelo::kv
{

/** The 121 response-curve frequencies: 20 * 2^(i/12) Hz rounded to 0.01 Hz. */
extern const std::array<double, kNumResponsePoints> kResponseFrequenciesHz;

/** Models a listener can wear (all over-ear; twins of target rows). */
extern const std::array<HeadphoneProfile, kNumSourceProfiles> kSourceProfiles;

/** Models that can be experienced: over-ear rows first, then in-ear and earbud. */
extern const std::array<HeadphoneProfile, kNumTargetProfiles> kTargetProfiles;

/** Ids of the models that have no published measurement yet; their levels
    are all 0 dB (neutral) and their measurementSource is empty. */
extern const std::array<const char*, kNumUnmeasuredModels> kUnmeasuredModelIds;

/** Record of a source index, clamped to 0..329. */
const HeadphoneProfile& sourceProfile (int sourceIndex) noexcept;

/** Record of a destination index: nullptr for FLAT (0 or less), otherwise
    row min(index, 408) - 1 of kTargetProfiles. */
const HeadphoneProfile* targetProfile (int destinationIndex) noexcept;

/** Row of the first source record whose id equals the text exactly, or -1. */
int findSourceById (std::string_view id) noexcept;

/** Row of the first target record whose id equals the text exactly, or -1.
    "FLAT" is not an id and gives -1. */
int findTargetById (std::string_view id) noexcept;

/** Row of the first target record whose display name equals the text exactly
    (case-sensitive), or -1. */
int findTargetByName (std::string_view name) noexcept;

/** Destination index a new plug-in instance starts on: "Sony MDR-7506" (the
    source starts on row 0). Index 2 if a future table no longer has that model. */
int defaultDestinationIndex() noexcept;

/** Where a measured record's data was taken from: "owner/repo@commit", or
    "owner/repo" when the commit was not recorded; empty for an unmeasured record. */
std::string datasetRevisionOf (const HeadphoneProfile& p);

/** Destination listens "through" a fit: in-ear, earbud or flagged so. */
constexpr bool isListeningReference (const HeadphoneProfile& p) noexcept
{
    return p.formFactor != 0 || p.listeningReference;
}

} // namespace ostrelo::kv
