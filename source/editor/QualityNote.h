#pragma once

#include "catalogue/ModelSearch.h"
#include "dsp/CorrectionPreview.h"

#include <string>
#include <string_view>

/** The one-line verdict on a source/destination pair. A pair with a model that
    has no measurement says so before anything else, naming the model, because
    its correction is off. A pair with a model the user imported names it next:
    the catalogue's grades say nothing about the user's own data. Otherwise the
    destination's flags choose the note, the first matching rule winning. Shared by the window's quality line and the
    command-line tool so the two never disagree. Names are UTF-8 display names. */
inline std::string qualityNoteFor (const ostrelo::kv::CorrectionPreview& preview, std::string_view sourceName,
                                   std::string_view destinationName)
{
    using namespace ostrelo::kv;

    const auto upper = [] (std::string_view name)
    {
        auto text = modeltext::decodeUtf8 (name);
        for (auto& c : text)
            c = modeltext::toUpper (c);
        return modeltext::encodeUtf8 (text);
    };

    // The sides a rule names; the same model on both sides is named once.
    const auto names = [&] (bool sourceNamed, bool destinationNamed)
    {
        std::string out = sourceNamed ? upper (sourceName) : std::string();
        if (destinationNamed && (!sourceNamed || destinationName != sourceName))
            out += (out.empty() ? "" : " + ") + upper (destinationName);
        return out;
    };

    if (isCorrectionOff (preview))
        return "NO MEASUREMENT | " + names (!preview.isSourceMeasured, !preview.isDestinationMeasured) +
               " | CORRECTION OFF";

    if (preview.isSourceImported || preview.isDestinationImported)
        return "IMPORTED MEASUREMENT | " + names (preview.isSourceImported, preview.isDestinationImported) + " | " +
               (preview.isFlat                 ? "CONTROLLED NEUTRAL CORRECTION"
                : preview.isListeningReference ? "FIT-DEPENDENT TARGET"
                                               : "USER DATA");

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
