#pragma once

#include "HeadphoneProfile.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostrelo::kv
{

/** The two tables a model can be chosen from. Result indices follow the
    processor's choice indices: a source index is a row of kSourceProfiles
    (0..329); a destination index 0 is FLAT and i (1..408) is row i - 1 of
    kTargetProfiles. */
enum class ModelSide
{
    source,
    destination
};

/** Label of destination 0; the same text as the first "destination" choice. */
inline constexpr const char* kFlatResultLabel = "FLAT - Correct My Headphones To A Neutral Response";
inline constexpr const char* kFlatResultBrand = "FLAT";

/** First and last result index that names a model of the side (FLAT excluded). */
int firstModelIndex (ModelSide side) noexcept;
int lastModelIndex (ModelSide side) noexcept;

/** Number of models of the side's table (330 or 408). */
int modelCount (ModelSide side) noexcept;

/** Display name of a result, clamped into range; destination indices below 1 give the FLAT label. */
const char* labelForResult (ModelSide side, int index) noexcept;

/** Brand of a result, clamped into range; destination indices below 1 give "FLAT". */
const char* brandForResult (ModelSide side, int index) noexcept;

/** True only for a destination index of at least 1 whose record is a consumer-check device. */
bool isConsumerCheckResult (ModelSide side, int index) noexcept;

/** False for a model whose record has no measurement (clamped into range);
    FLAT, the neutral reference itself, counts as measured. */
bool isMeasuredResult (ModelSide side, int index) noexcept;

/** Number of the side's models that have a measurement (FLAT not counted). */
int measuredModelCount (ModelSide side) noexcept;

/** Model id of an in-range result, else empty (FLAT has no id). Not clamped. */
std::string_view modelIdForResult (ModelSide side, int index) noexcept;

/** Result index of the first record with exactly this id, or -1 (also for an empty id). */
int resultIndexForModelId (ModelSide side, std::string_view id) noexcept;

/** The side's brands in table order, distinct ignoring case (the first form met wins),
    sorted ascending ignoring case. */
std::vector<std::string> brandsFor (ModelSide side);

/** The results a picker shows for a search text and an optional brand filter (empty
    for none): every model whose lower-cased label contains each space-separated word
    of the text, ranked with labels that start with the whole trimmed text first, then
    alphabetically ignoring case; ties keep table order. FLAT is never a result. */
std::vector<int> searchModels (ModelSide side, std::string_view searchText, std::string_view brandFilter);

/** Text rules shared by the picker and its tools. Strings are UTF-8; case mapping
    works on code points and does not depend on the process locale, so "RØDE" and
    "røde" are the same brand wherever the plug-in runs. */
namespace modeltext
{
std::u32string decodeUtf8 (std::string_view text);
std::string encodeUtf8 (std::u32string_view text);

char32_t toLower (char32_t c) noexcept;
char32_t toUpper (char32_t c) noexcept;
bool isWhitespace (char32_t c) noexcept;

std::u32string toLower (std::u32string_view text);
std::u32string_view trim (std::u32string_view text) noexcept;

/** Negative, zero or positive as a sorts before, equal to or after b ignoring case. */
int compareIgnoreCase (std::u32string_view a, std::u32string_view b) noexcept;
int compareIgnoreCase (std::string_view a, std::string_view b);
bool equalsIgnoreCase (std::string_view a, std::string_view b);

/** The search words of a text: trimmed, lower-cased, split at ' ' only, blank words dropped. */
std::vector<std::u32string> searchTokens (std::string_view text);

/** A model that matched a search, before ranking: the query's start is compared
    with `matchKey`, and the alphabetical order comes from `sortKey`. */
struct RankedModel
{
    int index;
    std::u32string matchKey, sortKey;
};

/** The picker's order: models whose `matchKey` starts with the whole query first,
    then alphabetical by `sortKey` ignoring case; ties keep the given order. */
std::vector<int> inPickerOrder (std::vector<RankedModel> matches, std::u32string_view query);
} // namespace modeltext

} // namespace ostrelo::kv
