// Feeds arbitrary bytes to the notice reader as a broken or hostile server would
// answer, and checks that whatever it accepts is safe to show and to store.
#define KV_FUZZER_NAME "notice"
#include "FuzzCheck.h"
#include "storage/RemoteNotice.h"
#include "storage/UiStateFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kv = ostrelo::kv;

namespace
{
const kv::NoticeSettings site{"https://maker.test/", "https://maker.test/kavorin/", "maker.test"};

void checkLine (const juce::String& line)
{
    KV_FUZZ_CHECK (line.length() <= kv::RemoteNotice::maxLineLength);
    KV_FUZZ_CHECK (!line.containsAnyOf ("\r\n"));
    KV_FUZZ_CHECK (line == line.trim());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto body = in.readEntireStreamAsString();

    const auto notice = kv::RemoteNotice::parseNoticeBody (body, site);
    if (!notice)
        return 0;

    checkLine (notice->line1);
    checkLine (notice->line2);
    KV_FUZZ_CHECK (kv::isUrlUnderBase (notice->url, site.baseUrl));
    KV_FUZZ_CHECK (notice->refreshHours >= 1 && notice->refreshHours <= 24);

    // Applied and stored, the notice reads back from the state file as it was shown.
    const auto shown = kv::RemoteNotice::resolveForDisplay (*notice, site);
    KV_FUZZ_CHECK (shown.line1.isNotEmpty() && shown.line2.isNotEmpty());

    auto state = kv::UiState::defaultsFor (site);
    state.noticeEnabled = shown.enabled;
    state.noticeLine1 = shown.line1;
    state.noticeLine2 = shown.line2;
    state.noticeUrl = shown.url;
    state.noticeRefreshHours = shown.refreshHours;

    auto reloaded = kv::UiState::defaultsFor (site);
    kv::UiStateFile::loadFromText (kv::UiStateFile::toText (state), reloaded, site);
    KV_FUZZ_CHECK (reloaded == state);
    return 0;
}
