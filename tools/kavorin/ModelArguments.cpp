#include "ModelArguments.h"

#include "CommandLine.h"
#include "catalogue/ModelResolver.h"

#include <algorithm>

namespace kavorin_tool
{

namespace kv = ostrelo::kv;

std::string sideName (kv::ModelSide side)
{
    return side == kv::ModelSide::source ? "source" : "destination";
}

namespace
{
std::string modelsCommandFor (kv::ModelSide side, const std::string& text)
{
    return std::string ("kavorin models ") + (side == kv::ModelSide::destination ? "--destination " : "") + text;
}

constexpr std::size_t maxListedCandidates = 25;

/** "#" and digits, surrounding blanks allowed: meant as a host parameter number. */
bool isParameterNumber (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    const auto last = text.find_last_not_of (" \t");
    if (first == std::string::npos || text[first] != '#' || last == first)
        return false;
    return std::all_of (text.begin() + (long) first + 1, text.begin() + (long) last + 1,
                        [] (char c) { return c >= '0' && c <= '9'; });
}
} // namespace

NamedModel resolveModelArgument (kv::ModelSide side, const std::string& text)
{
    const auto resolution = kv::resolveModel (side, text);

    using Outcome = kv::ModelResolution::Outcome;
    if (resolution.outcome == Outcome::notFound && isParameterNumber (text))
        throw failure (quoted (text) + " is not a " + sideName (side) + " parameter number; they run from #0" +
                       (side == kv::ModelSide::destination ? " (FLAT)" : "") + " to #" +
                       std::to_string (kv::lastModelIndex (side)));
    if (resolution.outcome == Outcome::notFound)
        throw failure ("no " + sideName (side) + " model matches " + quoted (text) +
                       " (see: " + modelsCommandFor (side, "WORDS") + ")");

    if (resolution.outcome == Outcome::ambiguous)
    {
        const auto& found = resolution.candidates;
        const auto listed = std::min (found.size(), maxListedCandidates);
        std::size_t idWidth = 0;
        for (std::size_t i = 0; i < listed; ++i)
            idWidth = std::max (idWidth, kv::modelIdForResult (side, found[i]).size());

        std::string listing;
        for (std::size_t i = 0; i < listed; ++i)
        {
            std::string id (kv::modelIdForResult (side, found[i]));
            id.resize (idWidth, ' ');
            listing += "  " + id + "  " + kv::labelForResult (side, found[i]) + "\n";
        }
        if (found.size() > maxListedCandidates)
            listing += "  ... and " + std::to_string (found.size() - maxListedCandidates) + " more (" +
                       modelsCommandFor (side, text) + ")\n";
        throw CommandError (quoted (text) + " matches " + std::to_string (found.size()) + " " + sideName (side) +
                                " models; name one by id, full name or more words:",
                            exitFailure, listing);
    }

    NamedModel model{side, resolution.index, {}, {}};
    const bool isFlat = side == kv::ModelSide::destination && resolution.index == 0;
    model.label = isFlat ? kv::kFlatResultBrand : kv::labelForResult (side, resolution.index);
    model.id = std::string (kv::modelIdForResult (side, resolution.index));
    return model;
}

} // namespace kavorin_tool
