#pragma once

#include "CorrectionExport.h"

#include <array>
#include <string>

namespace ostrelo::kv
{

/** The controls of one of PipeWire's builtin bq_peaking nodes. */
struct PipeWirePeak
{
    double frequencyHz = 0.0;
    double q = 0.0;
    double gainDb = 0.0;
};

/** Q values a band may be given, as offsets from the plug-in's 1.35. */
inline constexpr double kPipeWireQStep = 0.00001;
inline constexpr int kPipeWireQSteps = 200;

/** The bq_peaking controls that reproduce the plug-in's fourteen bands most
    closely in PipeWire. PipeWire designs the same peaking filters but keeps
    their coefficients in single precision; in the low bands that rounding
    moves the response by up to a few hundredths of a dB. Each band keeps its
    frequency and gain and gets the Q, within kPipeWireQSteps steps of 1.35,
    that brings the rounded cascade closest to the plug-in's at 44.1 and
    48 kHz; every Q stays 1.35 when the rounding costs less than 0.001 dB. */
std::array<PipeWirePeak, 14> pipeWirePeaksFor (const std::array<float, 14>& bandGainsDb);

/** A libpipewire-module-filter-chain configuration: a stereo sink running
    the fourteen bands and the safety attenuation, with the comments a user
    needs to install it. */
std::string pipeWireFilterChainConfig (const ExportInput& input);

} // namespace ostrelo::kv
