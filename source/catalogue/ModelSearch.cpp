/*
 * Gathers the text handling the model pickers rely on and the mapping from a side's result index
 * to catalogue records. modeltext decodes UTF-8 leniently, folds case for Latin, Greek and
 * Cyrillic, splits search text into words and orders matches. searchModels and brandsFor run those
 * helpers over every index from firstModelIndex to lastModelIndex. Source indices are record
 * indices, while destination index i is target row i - 1 and index 0 is FLAT, which has no record
 * and falls outside those loops.
 */
#include "ModelSearch.h"

#include "HeadphoneCatalogue.h"

#include <algorithm>

namespace ostrelo::kv
{

//==============================================================================
namespace modeltext
{

// Lenient decoding with no overlong or surrogate checks: a byte that does not start a complete
// sequence is kept as the code point of the same value, so C3 followed by 'A' decodes to U+00C3
// and 'A'.
std::u32string decodeUtf8 (std::string_view text)
{
    std::u32string out;
    out.reserve (text.size());

    const auto byteAt = [&text] (std::size_t i) { return static_cast<unsigned char> (text[i]); };
    // Bounds-checked, so a sequence cut off at the end of the text falls to the stray-byte case.
    const auto isContinuation = [&] (std::size_t i) { return i < text.size() && (byteAt (i) & 0xC0u) == 0x80u; };

    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char lead = byteAt (i);
        int extra = 0;
        char32_t c = lead;

        if ((lead & 0xE0u) == 0xC0u)
            extra = 1, c = lead & 0x1Fu;
        else if ((lead & 0xF0u) == 0xE0u)
            extra = 2, c = lead & 0x0Fu;
        else if ((lead & 0xF8u) == 0xF0u)
            extra = 3, c = lead & 0x07u;

        bool complete = true;
        for (int k = 1; k <= extra; ++k)
            complete = complete && isContinuation (i + static_cast<std::size_t> (k));

        if (extra > 0 && complete)
        {
            for (int k = 1; k <= extra; ++k)
                c = (c << 6) | (byteAt (i + static_cast<std::size_t> (k)) & 0x3Fu);
            i += static_cast<std::size_t> (extra) + 1;
        }
        else
        {
            // A stray or truncated byte stands for itself (as Latin-1) rather than
            // swallowing the characters after it.
            c = lead;
            ++i;
        }

        out.push_back (c);
    }

    return out;
}

// Inverse of decodeUtf8 for well-formed text; a stray byte decoded as Latin-1 comes back as two
// bytes, e.g. 0xE9 as C3 A9.
std::string encodeUtf8 (std::u32string_view text)
{
    std::string out;
    out.reserve (text.size());

    for (const char32_t c : text)
    {
        if (c < 0x80)
        {
            out.push_back (static_cast<char> (c));
        }
        else if (c < 0x800)
        {
            // U+00D8 gives 0xC0 | 3 and 0x80 | 0x18, the bytes C3 98.
            out.push_back (static_cast<char> (0xC0 | (c >> 6)));
            out.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back (static_cast<char> (0xE0 | (c >> 12)));
            out.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back (static_cast<char> (0xF0 | (c >> 18)));
            out.push_back (static_cast<char> (0x80 | ((c >> 12) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3F)));
            out.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
    }

    return out;
}

// Simple one-to-one case pairs of the scripts that brand and model names use
// (Latin, Latin-1, Latin Extended-A, Greek, Cyrillic). The C library's towlower
// would follow the host's locale and leave "Ø" alone under the "C" locale.
char32_t toLower (char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;

    // Latin-1 capitals 0xC0 to 0xDE move up by 0x20; 0xD7 is skipped because it is the
    // multiplication sign, and 0xDF lies outside the range.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;

    if (c == 0x130)
        return U'i';

    if (c == 0x178)
        return 0xFF;

    // In these Latin Extended-A runs capitals sit on even code points with the small letter next,
    // e.g. 0x100 to 0x101; 0x138 and 0x149 lie between the runs and stay as they are.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;

    // Here the pairs are shifted by one and capitals are odd, e.g. 0x141 to 0x142.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 1) ? c + 1 : c;

    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;

    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;

    // Cyrillic 0x400 to 0x40F have their small forms 0x50 higher, at 0x450 to 0x45F.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;

    return c;
}

// Not a strict inverse of toLower: 0x131 goes to 'I' and 0x3C2 to 0x3A3, so compareIgnoreCase,
// which compares upper forms, treats both small sigmas as equal; 0x130 stays unmapped and so
// differs from 'i'.
char32_t toUpper (char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') ? c - 32 : c;

    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;

    if (c == 0xFF)
        return 0x178;

    if (c == 0x131)
        return U'I';

    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 1) ? c - 1 : c;

    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c % 2 == 0) ? c - 1 : c;

    if (c == 0x3C2)
        return 0x3A3;

    if (c >= 0x3B1 && c <= 0x3C9)
        return c - 0x20;

    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;

    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;

    return c;
}

bool isWhitespace (char32_t c) noexcept
{
    // Unicode white space without the no-break spaces, as the toolkit's trimming sees it.
    return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

std::u32string toLower (std::u32string_view text)
{
    std::u32string out (text);
    for (auto& c : out)
        c = toLower (c);
    return out;
}

std::u32string_view trim (std::u32string_view text) noexcept
{
    while (!text.empty() && isWhitespace (text.front()))
        text.remove_prefix (1);
    while (!text.empty() && isWhitespace (text.back()))
        text.remove_suffix (1);
    return text;
}

// Orders by upper-case code point value, not by locale; equal code points skip the mapping, and
// when one string is a prefix of the other the shorter sorts first, so "hd" precedes "HD 600".
int compareIgnoreCase (std::u32string_view a, std::u32string_view b) noexcept
{
    const auto common = std::min (a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        if (a[i] == b[i])
            continue;

        const auto ua = toUpper (a[i]);
        const auto ub = toUpper (b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }

    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int compareIgnoreCase (std::string_view a, std::string_view b)
{
    return compareIgnoreCase (std::u32string_view (decodeUtf8 (a)), std::u32string_view (decodeUtf8 (b)));
}

bool equalsIgnoreCase (std::string_view a, std::string_view b)
{
    // Byte-equal text returns without decoding.
    return a == b || compareIgnoreCase (a, b) == 0;
}

// Splits only at U+0020 after trimming and lowering the whole text; pieces that trim to nothing,
// as between repeated spaces, are dropped, while a tab inside a word stays part of that word.
std::vector<std::u32string> searchTokens (std::string_view text)
{
    const auto decoded = decodeUtf8 (text);
    const auto lower = toLower (trim (decoded));

    std::vector<std::u32string> tokens;
    std::size_t start = 0;
    // The <= lets the piece after the last space be read; for empty text one empty piece is tried
    // and dropped.
    while (start <= lower.size())
    {
        auto end = lower.find (U' ', start);
        if (end == std::u32string::npos)
            end = lower.size();

        const auto word = std::u32string_view (lower).substr (start, end - start);
        if (!trim (word).empty())
            tokens.emplace_back (word);

        start = end + 1;
    }

    return tokens;
}

// Models whose matchKey starts with the whole query come first when the query is not empty, then
// all are ordered by sortKey ignoring case; the stable sort keeps index order among equal keys.
std::vector<int> inPickerOrder (std::vector<RankedModel> matches, std::u32string_view query)
{
    const auto startsWithQuery = [query] (const std::u32string& key)
    { return std::u32string_view (key).substr (0, query.size()) == query; };

    std::stable_sort (matches.begin(), matches.end(),
                      [&] (const RankedModel& a, const RankedModel& b)
                      {
                          if (!query.empty())
                          {
                              const bool aFirst = startsWithQuery (a.matchKey);
                              const bool bFirst = startsWithQuery (b.matchKey);
                              if (aFirst != bFirst)
                                  return aFirst;
                          }
                          return compareIgnoreCase (a.sortKey, b.sortKey) < 0;
                      });

    std::vector<int> out;
    out.reserve (matches.size());
    for (const auto& m : matches)
        out.push_back (m.index);
    return out;
}
} // namespace modeltext

//==============================================================================
namespace
{
// Source records come by reference, so only a destination lookup can give null, which callers read
// as FLAT.
const HeadphoneProfile* recordFor (ModelSide side, int index) noexcept
{
    if (side == ModelSide::source)
        return &sourceProfile (index);
    return targetProfile (index);
}

} // namespace

int firstModelIndex (ModelSide side) noexcept
{
    // Destination starts at 1 because 0 is FLAT, so every loop over a side skips FLAT there.
    return side == ModelSide::source ? 0 : 1;
}

int lastModelIndex (ModelSide side) noexcept
{
    // Destination indices are shifted by one, so the last is kNumTargetProfiles; modelCount counts
    // records only and leaves FLAT out.
    return side == ModelSide::source ? kNumSourceProfiles - 1 : kNumTargetProfiles;
}

int modelCount (ModelSide side) noexcept
{
    return side == ModelSide::source ? kNumSourceProfiles : kNumTargetProfiles;
}

const char* labelForResult (ModelSide side, int index) noexcept
{
    const auto* record = recordFor (side, index);
    return record != nullptr ? record->name : kFlatResultLabel;
}

const char* brandForResult (ModelSide side, int index) noexcept
{
    const auto* record = recordFor (side, index);
    return record != nullptr ? record->brand : kFlatResultBrand;
}

bool isConsumerCheckResult (ModelSide side, int index) noexcept
{
    if (side != ModelSide::destination)
        return false;

    const auto* record = targetProfile (index);
    return record != nullptr && record->consumerCheck;
}

bool isMeasuredResult (ModelSide side, int index) noexcept
{
    const auto* record = recordFor (side, index);
    // A null record, FLAT, counts as measured; measuredModelCount never sees it because its loop
    // starts at firstModelIndex.
    return record == nullptr || record->measured;
}

int measuredModelCount (ModelSide side) noexcept
{
    int count = 0;
    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
        count += isMeasuredResult (side, i) ? 1 : 0;
    return count;
}

std::string_view modelIdForResult (ModelSide side, int index) noexcept
{
    // Destination 0 (FLAT) is outside this range and has no id, so it gets an empty view.
    if (index < firstModelIndex (side) || index > lastModelIndex (side))
        return {};

    return side == ModelSide::source ? kSourceProfiles[static_cast<std::size_t> (index)].id
                                     : kTargetProfiles[static_cast<std::size_t> (index - 1)].id;
}

int resultIndexForModelId (ModelSide side, std::string_view id) noexcept
{
    if (id.empty())
        return -1;

    if (side == ModelSide::source)
        return findSourceById (id);

    const auto row = findTargetById (id);
    // Target rows become result indices by adding one; a negative row stays -1.
    return row < 0 ? -1 : row + 1;
}

std::vector<std::string> brandsFor (ModelSide side)
{
    std::vector<std::u32string> brands;

    // Duplicates are found ignoring case, and the spelling met first, at the lowest index, is
    // kept; the list is then sorted ignoring case and re-encoded as UTF-8.
    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
    {
        auto brand = modeltext::decodeUtf8 (brandForResult (side, i));
        const bool known =
            std::any_of (brands.begin(), brands.end(),
                         [&brand] (const std::u32string& b) { return modeltext::compareIgnoreCase (b, brand) == 0; });
        if (!known)
            brands.push_back (std::move (brand));
    }

    std::sort (brands.begin(), brands.end(),
               [] (const std::u32string& a, const std::u32string& b)
               { return modeltext::compareIgnoreCase (a, b) < 0; });

    std::vector<std::string> out;
    out.reserve (brands.size());
    for (const auto& b : brands)
        out.push_back (modeltext::encodeUtf8 (b));
    return out;
}

// The window's stricter search: words are only lowered, not run together, so "hd600" does not find
// "HD 600"; the brand must equal the filter ignoring case, and empty search text matches every
// model of the brand.
std::vector<int> searchModels (ModelSide side, std::string_view searchText, std::string_view brandFilter)
{
    const auto tokens = modeltext::searchTokens (searchText);
    const auto decodedText = modeltext::decodeUtf8 (searchText);
    const auto query = modeltext::toLower (modeltext::trim (decodedText));
    const auto brand = modeltext::decodeUtf8 (brandFilter);

    std::vector<modeltext::RankedModel> matches;

    for (int i = firstModelIndex (side); i <= lastModelIndex (side); ++i)
    {
        if (!brand.empty() &&
            modeltext::compareIgnoreCase (modeltext::decodeUtf8 (brandForResult (side, i)), brand) != 0)
            continue;

        auto label = modeltext::toLower (modeltext::decodeUtf8 (labelForResult (side, i)));
        const bool allWords =
            std::all_of (tokens.begin(), tokens.end(),
                         [&label] (const std::u32string& token) { return label.find (token) != std::u32string::npos; });
        if (allWords)
            matches.push_back ({i, label, label});
    }

    return modeltext::inPickerOrder (std::move (matches), query);
}

} // namespace ostrelo::kv
