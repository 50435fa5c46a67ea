#pragma once

#include "dsp/CorrectionPreview.h"

/** The one-line verdict on a source/destination pair, chosen from the
    destination's flags with the first matching rule winning. Shared by the
    window's quality line and the command-line tool so the two never disagree. */
inline const char* qualityNoteFor (const ostrelo::kv::CorrectionPreview& preview) noexcept
{
    if (preview.isFlat)
        return "HIGH | A-GRADE SOURCE | CONTROLLED NEUTRAL CORRECTION";
    if (preview.isListeningReference && preview.isConsumerCheck)
        return "CONSUMER CHECK | LISTENING REFERENCE | FIT-DEPENDENT TARGET";
    if (preview.isListeningReference)
        return "LISTENING REFERENCE | CROSS-TYPE | FIT-DEPENDENT TARGET";
    if (preview.isConsumerCheck)
        return "CONSUMER CHECK | HIGH | SAME-TYPE REFERENCE";
    return "HIGH | A-GRADE | SAME MEASUREMENT COLLECTION";
}
