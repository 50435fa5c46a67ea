#pragma once

#include <array>
#include <cstdint>

namespace ostrelo::kv
{

inline constexpr int kNumBands = 14;
inline constexpr int kNumResponsePoints = 121;
inline constexpr int kNumSourceProfiles = 330;
inline constexpr int kNumTargetProfiles = 408;

/** One catalogue record. Levels are in dB relative to the catalogue's neutral
    reference, so a record whose levels are all 0 dB is neutral. */
struct HeadphoneProfile
{
    const char* id;                ///< stable model id, stored in saved state and recent lists
    const char* name;              ///< display name (UTF-8)
    const char* brand;             ///< manufacturer (UTF-8)
    const char* measurementSource; ///< who measured it, with the rig in brackets; empty when none exists yet
    const char* measurementRig;    ///< measurement rig; empty when not recorded
    char grade;                    ///< 'A' or 'B'
    std::uint8_t formFactor;       ///< 0 over-ear, 1 in-ear, 2 earbud
    bool listeningReference;
    bool consumerCheck;
    std::array<double, kNumBands> bandLevelsDb;
    std::array<double, kNumResponsePoints> responseDb;

    /** The levels come from a published measurement. An unmeasured record keeps
        neutral levels only as placeholders: no correction may be built on them. */
    bool measured = false;
    const char* measurementDataset = "";  ///< repository the measurement was taken from; empty when unmeasured
    const char* measurementRevision = ""; ///< commit of that repository; empty when not recorded

    /** The user brought this model in from a measurement file (ImportedProfile);
        it has no id and is in no table. */
    bool imported = false;
};

} // namespace ostrelo::kv
