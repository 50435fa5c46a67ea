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
} // namespace

NamedModel resolveModelArgument (kv::ModelSide side, const std::string& text)
{
    const auto resolution = kv::resolveModel (side, text);

    using Outcome = kv::ModelResolution::Outcome;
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
