#include "ModelResolver.h"

namespace ostrelo::kv
{

namespace
{
ModelResolution foundAt (int index)
{
    ModelResolution r;
    r.outcome = ModelResolution::Outcome::found;
    r.index = index;
    return r;
}

std::string_view trimmed (std::string_view text) noexcept
{
    const auto isBlank = [] (char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (!text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}
} // namespace

ModelResolution resolveModel (ModelSide side, std::string_view text)
{
    text = trimmed (text);
    if (text.empty())
        return {};

    if (const int byId = resultIndexForModelId (side, text); byId >= 0)
        return foundAt (byId);

    if (side == ModelSide::destination && modeltext::equalsIgnoreCase (text, kFlatResultBrand))
        return foundAt (0);

    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
        if (modeltext::equalsIgnoreCase (text, labelForResult (side, i)))
            return foundAt (i);

    ModelResolution r;
    r.candidates = searchModels (side, text, {});
    if (r.candidates.size() == 1)
        return foundAt (r.candidates.front());
    if (!r.candidates.empty())
        r.outcome = ModelResolution::Outcome::ambiguous;
    return r;
}

} // namespace ostrelo::kv
