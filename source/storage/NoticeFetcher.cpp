#include "storage/NoticeFetcher.h"

#include <atomic>

namespace ostrelo::kv
{
namespace
{
// The notice is a few hundred bytes; a body past this is not one, and reading on
// would let a misbehaving server fill memory.
constexpr int maxBodyBytes = 64 * 1024;

/** What a posted result needs: the receiver and whether it may still be called.
    Shared between the fetch and the message queue, so a result that is still
    queued when its fetch is destroyed finds the flag cleared. */
struct Delivery
{
    juce::Component::SafePointer<juce::Component> owner;
    NoticeFetcher::Receiver receive;
    std::atomic<bool> live{true};
};
} // namespace

class NoticeFetcher::Fetch : public juce::Thread
{
public:
    Fetch (const juce::URL& urlToFetch, const NoticeSettings& noticeSettings, int timeoutMs,
           std::shared_ptr<Delivery> deliveryToUse) :
        juce::Thread ("Kavorin notice"),
        url (urlToFetch),
        settings (noticeSettings),
        connectionTimeoutMs (timeoutMs),
        delivery (std::move (deliveryToUse))
    {
    }

    ~Fetch() override { cancelAndWait(); }

    /** A result already queued for the message thread will not be delivered. */
    void dropResult() { delivery->live = false; }

    /** Interrupts a blocking connect or read and ends the thread. */
    void cancel()
    {
        signalThreadShouldExit();

        const std::lock_guard<std::mutex> guard (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }

    void cancelAndWait()
    {
        cancel();
        // Cancelling interrupts a blocking connect or read, so the thread ends
        // promptly; the bound keeps a host from hanging if a platform ignored it.
        waitForThreadToExit (connectionTimeoutMs + 10000);
    }

    void run() override
    {
        const auto body = download();
        if (threadShouldExit())
            return;

        if (auto notice = RemoteNotice::parseNoticeBody (body, settings))
        {
            juce::MessageManager::callAsync (
                [d = delivery, n = *notice]
                {
                    if (d->live && d->owner != nullptr && d->receive)
                        d->receive (n);
                });
        }
    }

private:
    juce::String download()
    {
        {
            const std::lock_guard<std::mutex> guard (streamLock);
            if (threadShouldExit())
                return {};

            stream = std::make_unique<juce::WebInputStream> (url, false);
            stream->withConnectionTimeout (connectionTimeoutMs);
        }

        // connect and read run without the lock, so that cancel() can interrupt them.
        juce::MemoryOutputStream body;
        if (stream->connect (nullptr) && !threadShouldExit())
            body.writeFromInputStream (*stream, maxBodyBytes);

        const std::lock_guard<std::mutex> guard (streamLock);
        stream.reset();
        return body.toString();
    }

    const juce::URL url;
    const NoticeSettings settings;
    const int connectionTimeoutMs;
    const std::shared_ptr<Delivery> delivery;

    std::mutex streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
};

NoticeFetcher::NoticeFetcher (int timeoutMs) : connectionTimeoutMs (timeoutMs) {}

NoticeFetcher::~NoticeFetcher()
{
    shutdown();
}

bool NoticeFetcher::fetch (const juce::URL& url, const NoticeSettings& settings, juce::Component& owner,
                           Receiver receive)
{
    removeFinished();

    auto delivery = std::make_shared<Delivery>();
    delivery->owner = &owner;
    delivery->receive = std::move (receive);

    auto fetch = std::make_unique<Fetch> (url, settings, connectionTimeoutMs, std::move (delivery));

    const std::lock_guard<std::mutex> guard (lock);
    if (!accepting || !fetch->startThread())
        return false;

    fetches.push_back (std::move (fetch));
    return true;
}

void NoticeFetcher::shutdown()
{
    std::vector<std::unique_ptr<Fetch>> stopping;
    {
        const std::lock_guard<std::mutex> guard (lock);
        accepting = false;
        stopping.swap (fetches);
    }

    // Cancel them all first so that their waits overlap.
    for (auto& fetch : stopping)
    {
        fetch->dropResult();
        fetch->cancel();
    }

    for (auto& fetch : stopping)
    {
        fetch->cancelAndWait();

        // A thread that ignored cancelling is left alone rather than destroyed
        // under its feet.
        if (fetch->isThreadRunning()) [[maybe_unused]]
            auto* abandoned = fetch.release();
    }
}

int NoticeFetcher::activeFetches() const
{
    const std::lock_guard<std::mutex> guard (lock);
    int running = 0;
    for (auto& fetch : fetches)
        if (fetch->isThreadRunning())
            ++running;
    return running;
}

void NoticeFetcher::removeFinished()
{
    std::vector<std::unique_ptr<Fetch>> finished;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = fetches.begin(); it != fetches.end();)
        {
            if (!(*it)->isThreadRunning())
            {
                finished.push_back (std::move (*it));
                it = fetches.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    // Destroyed here, outside the lock. A result they queued is still delivered:
    // it shares only the delivery record with them.
}

//==============================================================================
namespace
{
class SharedNoticeFetcher;

// Plain globals (not function-local statics): constructed when the module loads,
// so they are destroyed after anything created lazily later, and the unload
// guard below can still use them.
std::mutex sharedLock;
SharedNoticeFetcher* sharedInstance = nullptr;

/** Deleted by JUCE's shutdown, which runs when the host has released the last
    plug-in instance and before the module can be unloaded. */
class SharedNoticeFetcher : private juce::DeletedAtShutdown
{
public:
    ~SharedNoticeFetcher() override
    {
        fetcher.shutdown();
        const std::lock_guard<std::mutex> guard (sharedLock);
        if (sharedInstance == this)
            sharedInstance = nullptr;
    }

    NoticeFetcher fetcher;
};

/** Last resort when JUCE was never shut down: the module's static destructors
    run as it is unloaded, and no fetch thread may run its code past that point.
    The holder itself is left alone, as JUCE's own shutdown list may already be
    gone by then. */
struct UnloadGuard
{
    ~UnloadGuard()
    {
        const std::lock_guard<std::mutex> guard (sharedLock);
        if (sharedInstance != nullptr)
            sharedInstance->fetcher.shutdown();
    }
} unloadGuard;
} // namespace

NoticeFetcher& NoticeFetcher::shared()
{
    const std::lock_guard<std::mutex> guard (sharedLock);
    if (sharedInstance == nullptr)
        sharedInstance = new SharedNoticeFetcher();
    return sharedInstance->fetcher;
}
} // namespace ostrelo::kv
