// The audio thread must not touch the heap in steady state. This program
// replaces the global allocation functions to count calls, so it is kept
// apart from the other processor tests.
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// JUCE's buffers allocate with malloc rather than operator new, so on glibc
// both are counted: malloc and friends are interposed here and forward to
// glibc's own entry points. Sanitizers bring their own allocator, so there
// only the concurrency test runs.
#if defined(__GLIBC__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define KAVORIN_COUNTS_MALLOC 1
#else
#define KAVORIN_COUNTS_MALLOC 0
#endif

namespace
{
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
thread_local bool onCountedThread = false;

void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed) && onCountedThread)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#if KAVORIN_COUNTS_MALLOC
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
    void free (void* p)
    {
        __libc_free (p);
    }
}
#endif

namespace
{
/** Keeps the compiler from dropping an allocation whose result is unused. */
void keep (void* p)
{
    static std::atomic<void*> sink;
    sink.store (p);
}

void* allocate (std::size_t size)
{
#if KAVORIN_COUNTS_MALLOC
    if (void* p = malloc (size == 0 ? 1 : size)) // counted there
        return p;
#else
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
#endif
    throw std::bad_alloc();
}

/** Counts the heap allocations that the calling thread makes in `work`. */
template <typename Work>
long allocationsDuring (Work&& work)
{
    allocations = 0;
    onCountedThread = true;
    counting = true;
    work();
    counting = false;
    onCountedThread = false;
    return allocations.load();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

using namespace audio_test;

namespace
{
TEST (RealtimeSafety, BlocksAllocateNothingWhenTheyRecomputeTheCorrectionOrOutgrowThePreparedSize)
{
    if (!KAVORIN_COUNTS_MALLOC)
        GTEST_SKIP() << "allocations are only counted on glibc without sanitizers";
    KavorinAudioProcessor p;
    p.setListeningToDestination (true);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    const auto input = noise (2, 8192, 51);

    // The counter must see the allocations this thread really makes, through
    // operator new and through malloc (which JUCE's buffers use).
    EXPECT_GT (allocationsDuring ([] { keep (std::make_unique<float[]> (64).get()); }), 0);
    EXPECT_GT (allocationsDuring (
                   []
                   {
                       juce::AudioBuffer<float> grown (2, 8192);
                       keep (grown.getWritePointer (0));
                   }),
               0);

    long total = 0;
    int recomputations = 0;
    for (int block = 0; block < 600; ++block)
    {
        // In a host the setters run on other threads; here they run outside
        // the counted region and the block does the resulting work.
        if (block % 7 == 0)
        {
            p.setDestinationIndex ((block * 37) % 409);
            ++recomputations;
        }
        if (block % 11 == 0)
            p.setSourceIndex ((block * 13) % 330);
        if (block % 5 == 0)
            p.setListeningToDestination (block % 10 == 0);

        // Up to sixteen times the prepared size: longer blocks run in slices.
        const int n = block % 3 == 0 ? 512 : block % 13 == 0 ? 8192 : (block * 97) % 4097;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data(), n);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        total += allocationsDuring ([&] { p.processBlock (view, midi); });
    }
    EXPECT_GT (recomputations, 50);
    EXPECT_EQ (total, 0);
}

TEST (RealtimeSafety, MonoBlocksAllocateNothing)
{
    if (!KAVORIN_COUNTS_MALLOC)
        GTEST_SKIP() << "allocations are only counted on glibc without sanitizers";
    KavorinAudioProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    long total = 0;
    for (int block = 0; block < 200; ++block)
    {
        if (block % 9 == 0)
            p.setDestinationIndex (block);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        total += allocationsDuring ([&] { p.processBlock (buffer, midi); });
    }
    EXPECT_EQ (total, 0);
}

namespace
{
KavorinAudioProcessor::ImportedProfilePtr importedCopyOf (int targetRow, const char* name)
{
    const auto& record = ostrelo::kv::kTargetProfiles[(std::size_t) targetRow];
    return ostrelo::kv::ImportedProfile::fromStored (
        name, record.formFactor, std::vector<double> (record.responseDb.begin(), record.responseDb.end()));
}
} // namespace

// Imported models reach the audio thread through slots the processor owns:
// taking one up allocates nothing, however often they change.
TEST (RealtimeSafety, BlocksAllocateNothingWhenImportedModelsComeAndGo)
{
    if (!KAVORIN_COUNTS_MALLOC)
        GTEST_SKIP() << "allocations are only counted on glibc without sanitizers";
    KavorinAudioProcessor p;
    p.setListeningToDestination (true);
    p.prepareToPlay (48000.0, 512);

    const KavorinAudioProcessor::ImportedProfilePtr imports[] = {importedCopyOf (1, "Mine"),
                                                                 importedCopyOf (340, "My buds"), nullptr};
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto input = noise (2, 512, 7);
    long total = 0;
    int changes = 0;
    for (int block = 0; block < 400; ++block)
    {
        if (block % 3 == 0)
        {
            p.setImportedSource (imports[(block / 3) % 3]);
            p.setImportedDestination (imports[(block / 5) % 3]);
            ++changes;
        }
        if (block % 17 == 0)
            p.setDestinationIndex (block % 409);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data(), 512);
        total += allocationsDuring ([&] { p.processBlock (buffer, midi); });
    }
    EXPECT_GT (changes, 100);
    EXPECT_EQ (total, 0);
}

/** Imports are set and dropped on one thread while the audio thread runs
    blocks and, as a host applies automation, moves the parameters itself
    (which drops the imports from there). Built with ThreadSanitizer. */
TEST (RealtimeSafety, BlocksRunWhileModelsAreImportedAndAutomationDropsThem)
{
    KavorinAudioProcessor p;
    p.setListeningToDestination (true);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread window (
        [&]
        {
            const KavorinAudioProcessor::ImportedProfilePtr imports[] = {importedCopyOf (1, "Mine"),
                                                                         importedCopyOf (340, "My buds")};
            for (int i = 0; !stop.load(); ++i)
            {
                p.setImportedSource (i % 3 == 0 ? nullptr : imports[(std::size_t) (i % 2)]);
                p.setImportedDestination (imports[(std::size_t) ((i + 1) % 2)]);
                const auto preview = p.getCorrectionPreview();
                const auto label = p.getDestinationLabel();
                juce::MemoryBlock state;
                p.getStateInformation (state);
                if (preview.safetyAttenuationDb >= 0.5f && label.isNotEmpty() && state.getSize() > 0)
                    rounds.fetch_add (1);
            }
        });

    auto* source = p.getValueTreeState().getParameter ("source");
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < 3000 || rounds.load() < 50; ++block)
    {
        if (block % 50 == 0)
            source->setValueNotifyingHost (source->convertTo0to1 ((float) (block / 50 % 330)));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (float) std::sin (0.01 * (block * 256 + i)) * 0.5f);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    stop = true;
    window.join();

    EXPECT_TRUE (finite);
    EXPECT_GE (rounds.load(), 50);
}

/** The audio thread runs blocks while another thread changes every
    parameter and computes previews, as the editor and host automation do.
    Built with ThreadSanitizer by scripts/tsan.sh. */
TEST (RealtimeSafety, BlocksRunWhileAnotherThreadChangesParametersAndReadsPreviews)
{
    KavorinAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<int> previews{0};
    std::thread editor (
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                p.setSourceIndex (i % 330);
                p.setDestinationIndex ((i * 7) % 409);
                p.setListeningToDestination (i % 2 == 0);
                const auto preview = p.getCorrectionPreview();
                if (preview.safetyAttenuationDb >= 0.5f)
                    previews.fetch_add (1);
                p.consumeExportBypassed();
            }
        });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < 3000 || previews.load() < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, (float) std::sin (0.01 * (block * 256 + i)) * 0.5f);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    stop = true;
    editor.join();

    EXPECT_TRUE (finite);
    EXPECT_GE (previews.load(), 50);
}
} // namespace
