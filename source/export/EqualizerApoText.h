#pragma once

#include "CorrectionExport.h"

#include <string>

namespace ostrelo::kv
{

/** Equalizer APO's configuration text: the safety attenuation as "Preamp"
    and one "PK" filter line per band, with comment lines naming the pair.
    Lines end in CR LF, as Windows editors expect. */
std::string equalizerApoText (const ExportInput& input);

} // namespace ostrelo::kv
