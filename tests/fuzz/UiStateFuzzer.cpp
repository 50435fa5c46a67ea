// Feeds arbitrary bytes to the UI state reader as a damaged or hand-edited
// "ui-state.json" would reach it, checks what a load may leave behind, and that
// what a save writes reads back unchanged.
#define KV_FUZZER_NAME "ui state"
#include "FuzzCheck.h"
#include "storage/UiStateFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kv = ostrelo::kv;

namespace
{
const kv::NoticeSettings site{"https://maker.test/", "https://maker.test/kavorin/", "maker.test"};

void checkList (const juce::StringArray& ids)
{
    KV_FUZZ_CHECK (ids.size() <= kv::UiState::maxRecentIds);
    for (int i = 0; i < ids.size(); ++i)
    {
        KV_FUZZ_CHECK (ids[i].isNotEmpty());
        KV_FUZZ_CHECK (ids[i] == ids[i].trim());
        for (int j = i + 1; j < ids.size(); ++j)
            KV_FUZZ_CHECK (ids[i] != ids[j]);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The same decoding as reading the file: byte-order marks and UTF-8.
    juce::MemoryInputStream in (data, size, false);
    const auto text = in.readEntireStreamAsString();

    auto state = kv::UiState::defaultsFor (site);
    kv::UiStateFile::loadFromText (text, state, site);

    checkList (state.recentSourceIds);
    checkList (state.recentTargetIds);
    KV_FUZZ_CHECK ((int) state.importedModels.size() <= kv::UiState::maxImportedModels);
    for (std::size_t i = 0; i < state.importedModels.size(); ++i)
    {
        const auto& model = state.importedModels[i];
        KV_FUZZ_CHECK (model.id.isNotEmpty());
        KV_FUZZ_CHECK (model.responseDb.size() == 121u);
        for (const double v : model.responseDb)
            KV_FUZZ_CHECK (std::isfinite (v));
        for (std::size_t j = i + 1; j < state.importedModels.size(); ++j)
            KV_FUZZ_CHECK (model.id != state.importedModels[j].id);
    }
    KV_FUZZ_CHECK (state.noticeLine1.isNotEmpty());
    KV_FUZZ_CHECK (state.noticeLine2.isNotEmpty());
    KV_FUZZ_CHECK (kv::isUrlUnderBase (state.noticeUrl, site.baseUrl));
    KV_FUZZ_CHECK (state.noticeRefreshHours >= kv::UiState::minRefreshHours &&
                   state.noticeRefreshHours <= kv::UiState::maxRefreshHours);

    const auto saved = kv::UiStateFile::toText (state);
    KV_FUZZ_CHECK (!saved.containsAnyOf ("\r\n"));

    kv::UiState reloaded;
    reloaded.recentSourceIds = {"stale"};
    reloaded.noticeLine1 = "stale";
    kv::UiStateFile::loadFromText (saved, reloaded, site);
    KV_FUZZ_CHECK (reloaded == state);
    return 0;
}
