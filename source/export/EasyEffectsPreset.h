#pragma once

#include "CorrectionExport.h"

#include <string>

namespace ostrelo::kv
{

/** An EasyEffects 7 output preset holding one equalizer, laid out as
    EasyEffects itself saves presets (keys in order, four-space indent):
    fourteen "Bell" bands in "APO (DR)" mode, the digital peaking filters of
    Equalizer APO that the plug-in's bands are, the same on both channels,
    and the safety attenuation as the equalizer's input gain. */
std::string easyEffectsPreset (const ExportInput& input);

} // namespace ostrelo::kv
