#pragma once

#include "storage/RemoteNotice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrelo::kv
{
/** Runs notice fetches on threads of their own and hands each result to the
    message thread. It owns every fetch it starts, so none can outlive it: its
    destructor (or shutdown) cancels the running ones and joins their threads.

    The plug-in uses shared(), which lives until JUCE shuts down (when the host
    has released the last plug-in instance), with a last resort at module unload:
    a fetch thread must never still be running the module's code after the host
    has unloaded it. */
class NoticeFetcher
{
public:
    /** Called on the message thread with the notice as the document's rules read it. */
    using Receiver = std::function<void (const Notice&)>;

    explicit NoticeFetcher (int connectionTimeoutMs = RemoteNotice::connectionTimeoutMs);
    ~NoticeFetcher();

    /** Starts fetching url and returns at once. When a notice arrives, receive is
        called on the message thread, unless owner has been destroyed by then or this
        fetcher has been shut down. Returns false (and does nothing) when no thread
        could be started or after shutdown. Message thread only. */
    bool fetch (const juce::URL& url, const NoticeSettings& settings, juce::Component& owner, Receiver receive);

    /** Stops accepting fetches, cancels those still running, waits for their
        threads and drops results already queued for the message thread. Returns
        once every thread has ended (cancelling ends them at once; the wait is
        bounded in any case). Safe to call more than once and from any thread. */
    void shutdown();

    /** Fetches whose thread has not finished yet. */
    int activeFetches() const;

    /** The plug-in's fetcher. Message thread only. */
    static NoticeFetcher& shared();

private:
    class Fetch;

    void removeFinished();

    const int connectionTimeoutMs;
    mutable std::mutex lock;
    std::vector<std::unique_ptr<Fetch>> fetches;
    bool accepting = true;

    JUCE_DECLARE_NON_COPYABLE (NoticeFetcher)
};
} // namespace ostrelo::kv
