#pragma once

#include "ModelSearch.h"

#include <string_view>
#include <vector>

namespace ostrelo::kv
{

/** How a name typed by a person (on a command line, in a script) maps onto
    the catalogue. */
struct ModelResolution
{
    enum class Outcome
    {
        found,    ///< exactly one model: `index`
        notFound, ///< nothing matches
        ambiguous ///< several models match: `candidates`, ranked as the picker shows them
    };

    Outcome outcome = Outcome::notFound;
    int index = -1;              ///< result index of the side (destination 0 is FLAT)
    std::vector<int> candidates; ///< only for `ambiguous`
};

/** Names a model of one side by, in this order of precedence: its id
    (exactly), "flat" (destination only, any case), its display name (ignoring
    case), or search words that the picker's own search narrows to a single
    model. An id or a full name always wins over the search, so
    "Sennheiser HD 600" is one model even though "HD 600" words also occur in
    longer names. Surrounding white space is ignored; empty text matches nothing. */
ModelResolution resolveModel (ModelSide side, std::string_view text);

} // namespace ostrelo::kv
