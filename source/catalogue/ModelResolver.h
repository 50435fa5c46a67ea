#pragma once

#include "ModelSearch.h"

#include <string>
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
    (exactly), its host parameter number ("#25": the choice index, so
    destination "#0" is FLAT; a plain number stays a search word), "flat"
    (destination only, any case), its display name, or search words that
    narrow the side to a single model. Display names and words are compared
    the way people type model names: ignoring case, spaces and hyphens, so
    "hd600" is "HD 600" and "wh1000xm4" is "WH-1000XM4" (see
    searchModelsLoosely). An id or a full name always wins over the search,
    so "Sennheiser HD 600" is one model even though "HD 600" words also occur
    in longer names. Surrounding white space is ignored; empty text matches
    nothing. */
ModelResolution resolveModel (ModelSide side, std::string_view text);

/** The choice index a "#N" parameter number names on the side, or -1 when
    the text is not "#" and digits or the number is out of range. */
int parameterNumberIndex (ModelSide side, std::string_view text);

/** The picker's search and order (searchModels) with looser words, for
    names typed on a command line: case, spaces and hyphens are ignored both in
    the words and in the names, so each word need only occur in the name once
    both are run together ("hd600", "mdr7506", "wh-1000-xm4"). The brand
    filter compares the same way. The window's search keeps its own rules. */
std::vector<int> searchModelsLoosely (ModelSide side, std::string_view searchText, std::string_view brandFilter);

/** A name or word run together for loose comparison: lower case, without
    white space and hyphens. */
std::u32string looseForm (std::string_view text);

} // namespace ostrelo::kv
