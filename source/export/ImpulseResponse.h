#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ostrelo::kv
{

/** What an impulse response may leave out, in dB relative to the unit
    impulse: the samples after its end, added up in magnitude, stay below it. */
inline constexpr double kImpulseTailDb = -120.0;

/** The plug-in's whole correction answering a unit impulse at `sampleRate`:
    the fourteen-band cascade exactly as the audio path runs it, times the
    safety trim. The cascade is minimum phase, so this is a minimum-phase
    response. It ends where the rest of the response, its magnitudes added
    up, falls below kImpulseTailDb: cutting it there changes the level at
    any frequency by less than that, and every sample left out is below it. */
std::vector<float> correctionImpulseResponse (const std::array<float, 14>& bandGainsDb, float safetyAttenuationDb,
                                              double sampleRate);

/** A mono WAV file of 32-bit IEEE float samples (format tag 3, with the
    "fact" chunk such files carry). */
std::vector<std::uint8_t> floatWavFile (const std::vector<float>& samples, int sampleRate);

} // namespace ostrelo::kv
