#pragma once

#include "storage/UiState.h"

namespace ostrelo::kv
{
/** Reads and writes "ui-state.json", the state every plug-in instance of one
    user shares. Nothing here reports a failure: a file that is missing or
    broken loads nothing, and a failed save leaves the old file in place. */
class UiStateFile
{
public:
    static constexpr const char* fileName = "ui-state.json";

    /** The user's application-data folder / "Ostrelo" / "Kavorin", rebuilt on every call. */
    static juce::File defaultFolder();

    /** The state file inside folder. */
    static juce::File fileIn (const juce::File& folder) { return folder.getChildFile (fileName); }

    /** Replaces the fields of state with those the file in folder holds. A missing
        file (a folder of that name included) or text that is not a JSON object
        leaves state untouched. The notice URL is only taken when it lies below
        settings.baseUrl. */
    static void load (const juce::File& folder, UiState& state, const NoticeSettings& settings = {});

    /** The same rules applied to the file's text. */
    static void loadFromText (const juce::String& text, UiState& state, const NoticeSettings& settings = {});

    /** Writes all eight keys, replacing the file as a whole through a temporary
        file beside it, so that a reader sees either the old or the new content.
        Creates the folder when needed. Returns false when the file could not be
        replaced; the old file is then left as it was. */
    static bool save (const juce::File& folder, const UiState& state);

    /** The compact one-line JSON text that save writes. */
    static juce::String toText (const UiState& state);
};
} // namespace ostrelo::kv
