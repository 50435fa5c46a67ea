#pragma once

#include "catalogue/ModelSearch.h"
#include "dsp/CorrectionPreview.h"

#include <string>
#include <string_view>

/** The one-line verdict on a source/destination pair. A pair with a model that
    has no measurement says so before anything else, naming the model, because
    its correction is off; otherwise the destination's flags choose the note,
    the first matching rule winning. Shared by the window's quality line and the
    command-line tool so the two never disagree. Names are UTF-8 display names. */
inline std::string qualityNoteFor (const ostrelo::kv::CorrectionPreview& preview, std::string_view sourceName,
                                   std::string_view destinationName)
{
    using namespace ostrelo::kv;

    if (isCorrectionOff (preview))
    {
        const auto upper = [] (std::string_view name)
        {
            auto text = modeltext::decodeUtf8 (name);
            for (auto& c : text)
                c = modeltext::toUpper (c);
            return modeltext::encodeUtf8 (text);
        };

        // The same unmeasured model on both sides is named once.
        std::string names = preview.isSourceMeasured ? std::string() : upper (sourceName);
        if (!preview.isDestinationMeasured && (preview.isSourceMeasured || destinationName != sourceName))
            names += (names.empty() ? "" : " + ") + upper (destinationName);
        return "NO MEASUREMENT | " + names + " | CORRECTION OFF";
    }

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
