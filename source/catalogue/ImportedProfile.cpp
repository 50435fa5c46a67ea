/*
 * Builds imported headphone records from a measurement file's text or from values a saved project
 * kept. importMeasurement reads the file, prepares the curve against the form's neutral reference
 * and hands it to fromPrepared, while fromStored checks and rounds the stored curve and derives
 * its band levels again before taking the same step. Both reach the private constructor, which
 * cleans the name and hashes the name, form and curve into a content id.
 */
#include "ImportedProfile.h"

#include "MeasurementText.h"
#include "ModelSearch.h"

#include <algorithm>
#include <cmath>

namespace ostrelo::kv
{

namespace
{
constexpr const char* formWords[] = {"over-ear", "in-ear", "earbud"};

bool isKeptCodePoint (char32_t c) noexcept
{
    // Drops code points above U+10FFFF, UTF-16 surrogates and the byte-order mark U+FEFF.
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFEFF;
}

bool isControl (char32_t c) noexcept
{
    // Covers C0 controls, DEL, C1 controls and the Unicode line and paragraph separators; each
    // becomes a blank.
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

constexpr std::string_view contentIdPrefix = "imported-";
constexpr std::size_t contentIdDigits = 16;

/** FNV-1a over the name, the form and the curve as 0.01 dB steps. */
std::string contentIdOf (const std::string& name, std::uint8_t form,
                         const std::array<double, kNumResponsePoints>& curve)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash] (std::uint8_t byte)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (const char c : name)
        mix ((std::uint8_t) c);
    // A zero byte ends the name, so bytes of the name and the form cannot run into each other.
    mix (0);
    mix (form);
    for (const double v : curve)
    {
        // The curve is hashed in 0.01 dB steps, so 1.234 dB counts as 123. Each value goes in as 8
        // bytes, low byte first, and negative steps enter as their two's-complement bits.
        const auto steps = (std::int64_t) std::llround (v * 100.0);
        for (int shift = 0; shift < 64; shift += 8)
            mix ((std::uint8_t) ((std::uint64_t) steps >> shift));
    }

    std::string id (contentIdPrefix);
    // Writes 16 lowercase hex digits, most significant nibble first (shifts 60, 56, ... 0).
    for (int shift = 60; shift >= 0; shift -= 4)
        id += "0123456789abcdef"[(hash >> shift) & 0xFu];
    return id;
}
} // namespace

std::string ImportedProfile::cleanName (std::string_view name)
{
    std::u32string kept;
    for (const char32_t c : modeltext::decodeUtf8 (name))
        if (isKeptCodePoint (c))
            kept.push_back (isControl (c) ? U' ' : c);

    auto trimmed = std::u32string (modeltext::trim (kept));
    // Length counts code points, not bytes. The cut text is trimmed again, so a cut landing just
    // after a blank leaves no trailing blank.
    if (trimmed.size() > maxNameLength)
        trimmed = std::u32string (modeltext::trim (std::u32string_view (trimmed).substr (0, maxNameLength)));
    return trimmed.empty() ? std::string (defaultName) : modeltext::encodeUtf8 (trimmed);
}

ImportedProfile::ImportedProfile (std::string_view name, std::uint8_t formFactor, const PreparedCurve& prepared) :
    displayName (cleanName (name)),
    record{"",    displayName.c_str(),   "Imported",          "",   "", '-', formFactor, formFactor != 0,
           false, prepared.bandLevelsDb, prepared.responseDb, true, "", "",  true},
    identity (contentIdOf (displayName, formFactor, prepared.responseDb))
{
}

bool ImportedProfile::isContentId (std::string_view text) noexcept
{
    // The length must be exactly 9 + 16 = 25 characters.
    if (text.size() != contentIdPrefix.size() + contentIdDigits ||
        text.substr (0, contentIdPrefix.size()) != contentIdPrefix)
        return false;
    // Only lowercase hex passes, which is what contentIdOf writes.
    for (const char c : text.substr (contentIdPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::shared_ptr<const ImportedProfile> ImportedProfile::fromPrepared (std::string_view name, std::uint8_t formFactor,
                                                                      const PreparedCurve& prepared)
{
    if (formFactor > 2)
        return nullptr;
    // The shared_ptr is made with new because the constructor is private.
    return std::shared_ptr<const ImportedProfile> (new ImportedProfile (name, formFactor, prepared));
}

std::shared_ptr<const ImportedProfile> ImportedProfile::fromStored (std::string_view name, int formFactor,
                                                                    const std::vector<double>& responseDb)
{
    // The int form is checked before it is narrowed to uint8_t.
    if (formFactor < 0 || formFactor > 2 || responseDb.size() != (std::size_t) kNumResponsePoints)
        return nullptr;

    PreparedCurve prepared;
    for (std::size_t i = 0; i < responseDb.size(); ++i)
    {
        const double v = responseDb[i];
        // A 1e-9 tolerance admits values just past the range limits; those are rounded to 0.01 dB
        // and clamped back inside.
        if (!std::isfinite (v) || v < kPreparedCurveMinDb - 1e-9 || v > kPreparedCurveMaxDb + 1e-9)
            return nullptr;
        prepared.responseDb[i] = std::clamp (roundToDecimals (v, 2), kPreparedCurveMinDb, kPreparedCurveMaxDb);
    }
    prepared.bandLevelsDb = bandLevelsOfCurve (prepared.responseDb);
    return fromPrepared (name, (std::uint8_t) formFactor, prepared);
}

const char* formWord (std::uint8_t formFactor) noexcept
{
    // Any form of 3 or more is named "earbud".
    return formWords[formFactor < 3 ? formFactor : 2];
}

std::optional<std::uint8_t> formFromWord (std::string_view word) noexcept
{
    for (std::uint8_t form = 0; form < 3; ++form)
        if (modeltext::equalsIgnoreCase (word, formWords[form]))
            return form;
    return std::nullopt;
}

MeasurementImport importMeasurement (std::string_view fileBytes, std::uint8_t formFactor, std::string_view name)
{
    MeasurementImport result;
    // The form is checked before the file is read, so fromPrepared below never returns nullptr.
    if (formFactor > 2)
    {
        result.error = "unknown form; a measurement is of over-ear, in-ear or earbud headphones";
        return result;
    }

    const auto text = readMeasurementText (fileBytes);
    if (!text.ok())
    {
        result.error = text.error;
        return result;
    }

    result.profile = ImportedProfile::fromPrepared (name, formFactor,
                                                    prepareMeasurement (text.frequencyHz, text.levelDb, formFactor));
    return result;
}

std::string nameFromFilePath (std::string_view path)
{
    const auto slash = path.find_last_of ("/\\");
    auto file = slash == std::string_view::npos ? path : path.substr (slash + 1);
    const auto dot = file.find_last_of ('.');
    // dot > 0 keeps ".hidden" whole, and only the last extension goes: "a.tar.gz" gives "a.tar".
    if (dot != std::string_view::npos && dot > 0)
        file = file.substr (0, dot);
    return std::string (file);
}

} // namespace ostrelo::kv
