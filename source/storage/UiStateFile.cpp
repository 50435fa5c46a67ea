#include "storage/UiStateFile.h"

#include "storage/JsonReading.h"

namespace ostrelo::kv
{
namespace
{
const juce::Identifier recentSourceKey{"recentSource"};
const juce::Identifier recentTargetKey{"recentTarget"};
const juce::Identifier noticeEnabledKey{"noticeEnabled"};
const juce::Identifier noticeLine1Key{"noticeLine1"};
const juce::Identifier noticeLine2Key{"noticeLine2"};
const juce::Identifier noticeUrlKey{"noticeUrl"};
const juce::Identifier noticeLastCheckMsKey{"noticeLastCheckMs"};
const juce::Identifier noticeRefreshHoursKey{"noticeRefreshHours"};

// A key holding null reads as absent, like a missing key.
const juce::var* findValue (juce::DynamicObject& object, const juce::Identifier& key)
{
    auto* value = object.getProperties().getVarPointer (key);
    return (value == nullptr || value->isVoid() || value->isUndefined()) ? nullptr : value;
}

juce::StringArray readRecentList (juce::DynamicObject& object, const juce::Identifier& key)
{
    juce::StringArray ids;
    auto* value = findValue (object, key);
    if (value == nullptr || !value->isArray())
        return ids;

    for (const auto& element : *value->getArray())
    {
        if (ids.size() >= UiState::maxRecentIds)
            break;

        const auto id = json::toText (element).trim();
        if (id.isNotEmpty() && !ids.contains (id))
            ids.add (id);
    }

    return ids;
}

juce::var toJsonArray (const juce::StringArray& ids)
{
    juce::Array<juce::var> array;
    for (const auto& id : ids)
        array.add (id);
    return array;
}
} // namespace

juce::File UiStateFile::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Ostrelo")
        .getChildFile ("Kavorin");
}

void UiStateFile::load (const juce::File& folder, UiState& state, const NoticeSettings& settings)
{
    const auto file = fileIn (folder);
    if (!file.existsAsFile())
        return;

    loadFromText (file.loadFileAsString(), state, settings);
}

void UiStateFile::loadFromText (const juce::String& text, UiState& state, const NoticeSettings& settings)
{
    const auto parsed = json::parseObject (text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return;

    state.recentSourceIds = readRecentList (*object, recentSourceKey);
    state.recentTargetIds = readRecentList (*object, recentTargetKey);

    if (auto* value = findValue (*object, noticeEnabledKey))
        state.noticeEnabled = json::toBool (*value);

    const auto textOf = [object] (const juce::Identifier& key)
    {
        auto* value = findValue (*object, key);
        return value == nullptr ? juce::String() : json::toText (*value).trim();
    };

    if (const auto line = textOf (noticeLine1Key); line.isNotEmpty())
        state.noticeLine1 = line;
    if (const auto line = textOf (noticeLine2Key); line.isNotEmpty())
        state.noticeLine2 = line;
    if (const auto url = textOf (noticeUrlKey); isUrlUnderBase (url, settings.baseUrl))
        state.noticeUrl = url;

    if (auto* value = findValue (*object, noticeLastCheckMsKey))
        state.noticeLastCheckMs = json::toInt64 (*value);

    if (auto* value = findValue (*object, noticeRefreshHoursKey))
        state.noticeRefreshHours = json::toIntClamped (*value, UiState::minRefreshHours, UiState::maxRefreshHours);
}

juce::String UiStateFile::toText (const UiState& state)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (recentSourceKey, toJsonArray (state.recentSourceIds));
    object->setProperty (recentTargetKey, toJsonArray (state.recentTargetIds));
    object->setProperty (noticeEnabledKey, state.noticeEnabled);
    object->setProperty (noticeLine1Key, state.noticeLine1);
    object->setProperty (noticeLine2Key, state.noticeLine2);
    object->setProperty (noticeUrlKey, state.noticeUrl);
    object->setProperty (noticeLastCheckMsKey, state.noticeLastCheckMs);
    object->setProperty (noticeRefreshHoursKey, state.noticeRefreshHours);
    return juce::JSON::toString (juce::var (object.release()), true, 15);
}

bool UiStateFile::save (const juce::File& folder, const UiState& state)
{
    if (!folder.isDirectory())
        folder.createDirectory();

    const auto target = fileIn (folder);
    const auto text = toText (state);

    // The toolkit's replaceWithText moves the temporary file over the target
    // even when writing it failed (a full disk), which would swap a good file
    // for a truncated one. So the write is checked before the move.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        out.writeText (text, false, false, "\r\n");
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace ostrelo::kv
