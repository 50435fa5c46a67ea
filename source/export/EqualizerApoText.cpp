/*
 * Builds Equalizer APO configuration text: comment lines naming the pair, a preamp line with the
 * attenuation negated, then one peaking filter line per band, numbered from 1.
 */
#include "EqualizerApoText.h"

#include "../dsp/FilterFrequencies.h"
#include "DecimalText.h"

namespace ostrelo::kv
{

std::string equalizerApoText (const ExportInput& input)
{
    const char* const eol = "\r\n";
    std::string t;
    t += "# Kavorin headphone correction for Equalizer APO";
    t += eol;
    t += "# " + exportTitle (input) + eol;
    t += "# Fourteen peaking filters (Q 1.35) after a preamp of the safety attenuation.";
    t += eol;
    t += "# Put this file in Equalizer APO's config folder and add the line";
    t += eol;
    t += "# \"Include: <this file's name>\" to config.txt, or paste the lines below into it.";
    t += eol;
    // Keeps exactly one decimal place, so an attenuation of 1 dB prints as "-1.0".
    t += "Preamp: " + fixedDecimal (-(double) input.safetyAttenuationDb, 1) + " dB" + eol;
    // shortDecimal drops trailing zeros, so a gain of 3.60 dB prints as "3.6" and a whole
    // frequency prints without a point.
    for (std::size_t k = 0; k < filterFrequencies.size(); ++k)
        t += "Filter " + std::to_string (k + 1) + ": ON PK Fc " + shortDecimal (filterFrequencies[k], 1) + " Hz Gain " +
             shortDecimal (input.bandGainsDb[k], 2) + " dB Q " + shortDecimal (kBandQ, 2) + eol;
    return t;
}

} // namespace ostrelo::kv
