#pragma once

#include "../catalogue/HeadphoneProfile.h"
#include "CorrectionPreview.h"

#include <array>

namespace ostrelo::kv
{

/** The part of a correction the audio path installs: band gains, output trim
    and the destination's classification. */
struct CorrectionGains
{
    std::array<float, 14> bandGainsDb{};
    float safetyAttenuationDb = 0.5f;
    double levelDb = 0.0; ///< mean band difference over 125 Hz..5 kHz, removed before weighting
    bool isFlat = false;
    bool isListeningReference = false;
    bool isConsumerCheck = false;
    bool isSourceMeasured = true;
    bool isDestinationMeasured = true;
    bool isSourceImported = false;
    bool isDestinationImported = false;
};

/** The preview is never predicted below this rate, so low host rates still
    show the whole audible band. */
inline constexpr double kMinPreviewSampleRate = 32000.0;

/** Gains and safety attenuation that make `source` sound like `destination`
    (nullptr means FLAT). When either model has no measurement the gains are
    all 0 (the audio passes through, trimmed like any other pair). No
    allocation, no locks, no shared state. */
CorrectionGains computeCorrectionGains (const HeadphoneProfile& source, const HeadphoneProfile* destination) noexcept;

/** The full correction with its predicted response at `sampleRate` (raised to
    kMinPreviewSampleRate when lower or not a number). No allocation, no locks,
    no shared state. */
CorrectionPreview computeCorrection (const HeadphoneProfile& source, const HeadphoneProfile* destination,
                                     double sampleRate) noexcept;

/** Rate the preview is predicted at for a host rate. */
double previewSampleRate (double sampleRate) noexcept;

/** Magnitude in dB of the fourteen-band cascade with these gains at every
    preview point, as FilterBank would be designed at `sampleRate`. */
void predictCascadeResponseDb (const std::array<float, 14>& bandGainsDb, double sampleRate,
                               std::array<float, kNumPreviewPoints>& responseDb) noexcept;

/** Output attenuation for a set of band gains: the largest gain plus 1 dB,
    at least 0.5 dB, to 0.1 dB. */
float safetyAttenuationDb (const std::array<float, 14>& bandGainsDb) noexcept;

/** Weight of a band by its centre frequency: the outer bands, where fit and
    measurement spread most, are corrected less. */
double bandWeight (double frequencyHz) noexcept;

/** Largest value of the curve (at least 0) and smallest (at most 0), each to
    0.01 dB with halves away from zero. */
void findExtremesDb (const std::array<float, kNumPreviewPoints>& responseDb, float& peakDb, float& dipDb) noexcept;

} // namespace ostrelo::kv
