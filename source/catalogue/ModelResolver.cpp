/*
 * Maps text typed by a person onto one model index of a side. resolveModel tries, in order, an
 * exact id, a "#N" choice number, the flat brand on the destination side, a display name in loose
 * form, and finally searchModelsLoosely, stopping at the first hit. looseForm and runTogether
 * define the loose form: decoded UTF-8 without white space and hyphens, in lower case. Ranking is
 * left to modeltext::inPickerOrder.
 */
#include "ModelResolver.h"

#include <algorithm>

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

// Strips ASCII white space, line breaks included, from both ends.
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

bool isHyphen (char32_t c) noexcept
{
    return c == U'-' || c == 0x2010 || c == 0x2011; // hyphen-minus, hyphen, non-breaking hyphen
}

// "WH-1000XM4" becomes "wh1000xm4" and "HD 600" becomes "hd600".
std::u32string runTogether (std::u32string_view text)
{
    std::u32string out;
    out.reserve (text.size());
    for (const char32_t c : text)
        if (!modeltext::isWhitespace (c) && !isHyphen (c))
            out.push_back (modeltext::toLower (c));
    return out;
}

} // namespace

std::u32string looseForm (std::string_view text)
{
    return runTogether (modeltext::decodeUtf8 (text));
}

int parameterNumberIndex (ModelSide side, std::string_view text)
{
    text = trimmed (text);
    // At most seven digits, so the number stays far below int overflow; "#", "#-1" and "# 5" give
    // -1.
    if (text.size() < 2 || text.size() > 8 || text.front() != '#')
        return -1;

    int number = 0;
    for (const char c : text.substr (1))
    {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }

    // The host's choice numbers: destination 0 is FLAT, so both sides start at 0.
    return number <= lastModelIndex (side) ? number : -1;
}

std::vector<int> searchModelsLoosely (ModelSide side, std::string_view searchText, std::string_view brandFilter)
{
    // Each space-separated word is run together on its own; words made only of hyphens become
    // empty and are dropped, and with no words every model of the brand matches.
    std::vector<std::u32string> words;
    for (const auto& token : modeltext::searchTokens (searchText))
        if (auto word = runTogether (token); !word.empty())
            words.push_back (std::move (word));
    // The whole text in loose form ranks labels that start with it first, so "hd600" puts a label
    // "HD 600" before "Sennheiser HD 600".
    const auto query = looseForm (searchText);
    const auto brand = looseForm (brandFilter);

    std::vector<modeltext::RankedModel> matches;

    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
    {
        if (!brand.empty() && looseForm (brandForResult (side, i)) != brand)
            continue;

        auto label = looseForm (labelForResult (side, i));
        const bool allWords =
            std::all_of (words.begin(), words.end(),
                         [&label] (const std::u32string& word) { return label.find (word) != std::u32string::npos; });
        if (allWords)
            matches.push_back (
                {i, std::move (label), modeltext::toLower (modeltext::decodeUtf8 (labelForResult (side, i)))});
    }

    return modeltext::inPickerOrder (std::move (matches), query);
}

ModelResolution resolveModel (ModelSide side, std::string_view text)
{
    text = trimmed (text);
    if (text.empty())
        return {};

    if (const int byId = resultIndexForModelId (side, text); byId >= 0)
        return foundAt (byId);

    if (const int byNumber = parameterNumberIndex (side, text); byNumber >= 0)
        return foundAt (byNumber);

    // Compared with kFlatResultBrand ignoring case; FLAT lies outside the index loops, so neither
    // the name loop nor the search can reach it.
    if (side == ModelSide::destination && modeltext::equalsIgnoreCase (text, kFlatResultBrand))
        return foundAt (0);

    const auto name = looseForm (text);
    // The lowest index wins when several labels share a loose form.
    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
        if (looseForm (labelForResult (side, i)) == name)
            return foundAt (i);

    // A plain number such as "600" arrives here as a search word; one candidate counts as found,
    // several make the result ambiguous, none leaves it notFound.
    ModelResolution r;
    r.candidates = searchModelsLoosely (side, text, {});
    if (r.candidates.size() == 1)
        return foundAt (r.candidates.front());
    if (!r.candidates.empty())
        r.outcome = ModelResolution::Outcome::ambiguous;
    return r;
}

} // namespace ostrelo::kv
