// Fetching the notice from a real HTTP server on 127.0.0.1: the request, the hand-over
// to the message thread, the failures that change nothing, and shutting down with
// fetches still running.
#include "storage/NoticeFetcher.h"
#include "storage/LocalHttpServer.h"
#include "storage/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>

namespace ostrelo::kv
{
namespace
{
using test::LocalHttpServer;
using test::pumpUntil;
using test::pumpUntilIdle;

/** Stands in for the editor: a component that records what reaches it. */
struct Receiver : juce::Component
{
    // Notices handed to callback(), in the order they arrived. Delivery goes through the message
    // queue, so tests read this only after dispatching messages.
    std::vector<Notice> received;
    NoticeFetcher::Receiver callback()
    {
        // Captures this. The Receiver component is passed to fetch() beside this callback, and
        // ResultForADestroyedReceiverIsDropped shows that a result is dropped once that component
        // has been destroyed.
        return [this] (const Notice& n) { received.push_back (n); };
    }
};

/** Counts timer ticks, which only arrive while the message thread is free. */
struct TickCounter : juce::Timer
{
    // Increases only when the message thread dispatches the timer. A count well above zero
    // therefore shows the thread kept running while a fetch was pending.
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};

class NoticeFetch : public ::testing::Test
{
protected:
    // A server that fails to bind stops each test here, before any fetch is pointed at it.
    void SetUp() override { ASSERT_TRUE (server.isListening()); }

    // The base URL, then the product page one folder below it, then the default first line. The
    // notice URLs kept by the parser start with the base.
    NoticeSettings site() const { return {server.baseUrl(), server.baseUrl() + "kavorin/", "maker.test"}; }

    // The time becomes the ts query value, so different times give different request lines. The
    // default is the value the first test expects to see in the request line.
    juce::URL requestUrl (juce::int64 nowMs = 1700000000123) const
    {
        return RemoteNotice::requestUrl (site().productPageUrl, nowMs);
    }

    /** Waits, dispatching messages, until every fetch has ended, then lets any
        result they queued reach its receiver. */
    bool finishFetches (NoticeFetcher& fetcher, int timeoutMs = 20000)
    {
        // Waits first for every fetch thread to end. Results those threads queued may still be
        // waiting in the message queue after this.
        const bool ended = pumpUntil ([&] { return fetcher.activeFetches() == 0; }, timeoutMs);
        // pumpUntilIdle runs even when the first wait timed out, so queued results still reach
        // their receivers. The result is true only if both steps finished in time.
        return pumpUntilIdle() && ended;
    }

    /** Waits for done() while leaving the message queue alone. */
    static bool waitWithoutDispatching (const std::function<bool()>& done, int timeoutMs)
    {
        // Sleeps in 2 ms steps instead of dispatching, so anything a fetch posts stays queued
        // until the test dispatches it.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    // One server per test. Tests that loop reuse it and change only its response.
    LocalHttpServer server;
};

TEST_F (NoticeFetch, DeliversTheServedNoticeOnTheMessageThreadAfterRequestingTheNoticePath)
{
    // CR and LF each become one blank in line1, and line2 is trimmed. The URL lies under the base,
    // so it is kept, and 48 refresh hours are clamped to 24.
    server.setResponse (200, "application/json",
                        R"({"enabled":true,"line1":"Spring\r\nsale","line2":" SEE IT ","url":")" + server.baseUrl() +
                            R"(kavorin/sale","refresh_hours":48})");
    NoticeFetcher fetcher;
    Receiver receiver;

    // fetch() returns true when a fetch was started. After shutdown it returns false, as a later
    // test shows.
    ASSERT_TRUE (fetcher.fetch (requestUrl (1700000000123), site(), receiver, receiver.callback()));
    EXPECT_TRUE (receiver.received.empty()) << "delivered through the message queue, never at once";
    ASSERT_TRUE (pumpUntil ([&] { return !receiver.received.empty(); }, 20000));

    // The path is the product page's folder plus plugin-notice.json, and the ts value arrives
    // unchanged.
    EXPECT_EQ (server.requestLines(), juce::StringArray ("GET /kavorin/plugin-notice.json?ts=1700000000123 HTTP/1.1"));
    ASSERT_EQ (receiver.received.size(), 1u);
    const auto& n = receiver.received.front();
    EXPECT_TRUE (n.enabled);
    EXPECT_EQ (n.line1, "Spring  sale");
    EXPECT_EQ (n.line2, "SEE IT");
    EXPECT_EQ (n.url, server.baseUrl() + "kavorin/sale");
    EXPECT_EQ (n.refreshHours, 24);
}

TEST_F (NoticeFetch, TheStatusIsNotExaminedAndAForeignUrlGivesTheProductPage)
{
    // The 404 body is parsed all the same. Only its URL, which lies outside the base, is replaced
    // by the product page.
    server.setResponse (404, "application/json", R"({"enabled":false,"url":"https://elsewhere.test/"})");
    NoticeFetcher fetcher;
    Receiver receiver;

    ASSERT_TRUE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback()));
    ASSERT_TRUE (pumpUntil ([&] { return !receiver.received.empty(); }, 20000));
    EXPECT_FALSE (receiver.received.front().enabled);
    EXPECT_EQ (receiver.received.front().url, site().productPageUrl);
}

TEST_F (NoticeFetch, BodiesThatAreNotAnObjectChangeNothing)
{
    struct Case
    {
        int status;
        const char* contentType;
        const char* body;
    };
    // None of these bodies parses as a JSON object: an HTML error page, an empty body, an array
    // and a plain-text pair.
    const Case cases[] = {
        {500, "text/html", "<html><body><h1>Internal Server Error</h1></body></html>"},
        {200, "application/json", ""},
        {200, "application/json", R"([{"line1":"x"}])"},
        {200, "text/plain", "enabled=false"},
    };

    for (const auto& c : cases)
    {
        server.setResponse (c.status, c.contentType, c.body);
        const auto answeredBefore = server.answeredCount();
        // A fresh fetcher and receiver per case, so a result left over from one case cannot count
        // in the next.
        NoticeFetcher fetcher;
        Receiver receiver;

        ASSERT_TRUE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback()));
        ASSERT_TRUE (finishFetches (fetcher)) << c.body;
        // Shows that the server did answer, so an empty receiver means the body was rejected
        // rather than the request having failed.
        EXPECT_EQ (server.answeredCount(), answeredBefore + 1) << "the server did answer: " << c.body;
        EXPECT_TRUE (receiver.received.empty()) << c.body;
    }
}

TEST_F (NoticeFetch, RefusedConnectionEndsSilently)
{
    // The server below is destroyed when its scope closes, so this port then has no listener and
    // the connection is refused.
    int closedPort = 0;
    {
        LocalHttpServer gone;
        closedPort = gone.getPort();
    }
    NoticeFetcher fetcher;
    Receiver receiver;
    const NoticeSettings nowhere{"http://127.0.0.1:" + juce::String (closedPort) + "/",
                                 "http://127.0.0.1:" + juce::String (closedPort) + "/kavorin/", "x"};

    // fetch() still reports a start. The refusal happens on the fetch thread, which then ends
    // without delivering anything.
    ASSERT_TRUE (
        fetcher.fetch (RemoteNotice::requestUrl (nowhere.productPageUrl, 1), nowhere, receiver, receiver.callback()));
    EXPECT_TRUE (finishFetches (fetcher));
    EXPECT_TRUE (receiver.received.empty());
}

TEST_F (NoticeFetch, ServerThatNeverAnswersDoesNotHoldUpTheMessageThreadAndIsGivenUp)
{
    server.setBehaviour (LocalHttpServer::Behaviour::neverAnswer);
    NoticeFetcher fetcher;
    Receiver receiver;
    // Ticks every 10 ms on the message thread while the fetch hangs.
    TickCounter ticker;
    ticker.startTimer (10);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback()));
    // Time spent inside the fetch() call itself. It must stay small because the request runs on
    // another thread.
    const auto fetchCallMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Makes sure the request reached the server, so the wait that follows is spent in the fetch's
    // own time-out.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }, 10000));
    // The 30 s bound leaves room for the fetch's own time-out. No shutdown is called, so the fetch
    // has to end by itself.
    ASSERT_TRUE (finishFetches (fetcher, 30000)) << "the fetch must end on its own";
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
    ticker.stopTimer();

    // Loose figures only: the call returned long before the fetch gave up, the
    // fetch waited for the server rather than failing at once, and the message
    // thread went on dispatching meanwhile.
    EXPECT_LT (fetchCallMs, elapsedMs / 2);
    EXPECT_GE (elapsedMs, 1000.0);
    // At 10 ms per tick, more than 20 ticks means the message thread kept dispatching for roughly
    // 200 ms or more while the fetch waited.
    EXPECT_GT (ticker.ticks, 20);
    EXPECT_TRUE (receiver.received.empty());
    // Stores the measured give-up time as a property in the test report.
    RecordProperty ("gave_up_after_ms", juce::String (elapsedMs, 0).toStdString());
}

TEST_F (NoticeFetch, ResultForADestroyedReceiverIsDropped)
{
    // The server holds its answer until release(), so the test can act while the request is still
    // open.
    server.setBehaviour (LocalHttpServer::Behaviour::answerOnRelease);
    server.setResponse (200, "application/json", R"({"line1":"late"})");
    NoticeFetcher fetcher;
    std::vector<Notice> reached;
    auto receiver = std::make_unique<Receiver>();

    // The callback writes to a local vector rather than to the Receiver, so it can still be
    // checked after the Receiver is destroyed.
    ASSERT_TRUE (
        fetcher.fetch (requestUrl(), site(), *receiver, [&reached] (const Notice& n) { reached.push_back (n); }));
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }, 10000));

    // The component is destroyed first and the answer released afterwards, so the result arrives
    // for a receiver that no longer exists.
    receiver.reset();
    server.release();
    ASSERT_TRUE (finishFetches (fetcher));
    // Shows that a result really was produced, so the empty vector means it was dropped.
    EXPECT_EQ (server.answeredCount(), 1) << "the answer did come back";
    EXPECT_TRUE (reached.empty());
}

TEST_F (NoticeFetch, ShutdownCancelsARunningFetchAtOnceAndNothingIsDeliveredAfterwards)
{
    server.setBehaviour (LocalHttpServer::Behaviour::answerOnRelease);
    server.setResponse (200, "application/json", R"({"line1":"too late"})");
    // Declared before the fetcher, so the fetcher is destroyed first when the test ends.
    Receiver receiver;
    NoticeFetcher fetcher;

    ASSERT_TRUE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback()));
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 1; }, 10000));
    ASSERT_EQ (fetcher.activeFetches(), 1);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // When this is called, the fetch is blocked on the held answer.
    fetcher.shutdown();
    const auto shutdownMs = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ (fetcher.activeFetches(), 0);
    // Shutdown has to cancel the blocked request rather than wait out the connection time-out.
    EXPECT_LT (shutdownMs, double (RemoteNotice::connectionTimeoutMs)) << "returns within the time-out";
    EXPECT_FALSE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback())) << "no new fetch after shutdown";

    // The answer is let through only after shutdown. Dispatching until the queue is idle must
    // still deliver nothing.
    server.release();
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_TRUE (receiver.received.empty());
}

TEST_F (NoticeFetch, ShutdownDropsAResultAlreadyQueuedForTheMessageThread)
{
    server.setResponse (200, "application/json", R"({"line1":"queued"})");
    Receiver receiver;
    NoticeFetcher fetcher;

    ASSERT_TRUE (fetcher.fetch (requestUrl(), site(), receiver, receiver.callback()));
    // Wait without dispatching, so the result sits in the queue when the fetcher
    // stops: the server has answered and the fetch thread, which queues the
    // result before it ends, has ended.
    ASSERT_TRUE (
        waitWithoutDispatching ([&] { return server.answeredCount() == 1 && fetcher.activeFetches() == 0; }, 20000));

    // The result is already queued at this point. Shutdown must drop it, so the dispatch below
    // delivers nothing.
    fetcher.shutdown();
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_TRUE (receiver.received.empty());
}

TEST_F (NoticeFetch, DestroyingTheFetcherJoinsFetchesStillRunning)
{
    server.setBehaviour (LocalHttpServer::Behaviour::neverAnswer);
    Receiver receiver;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        NoticeFetcher fetcher;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (fetcher.fetch (requestUrl (i + 1), site(), receiver, receiver.callback()));
        ASSERT_TRUE (pumpUntil ([&] { return server.requestCount() == 3; }, 10000));
        // All three fetches are still blocked on a server that never answers when the scope closes
        // and destroys the fetcher.
        ASSERT_EQ (fetcher.activeFetches(), 3);
    }
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Destroying the fetcher must cancel and join the three blocked fetches within 10 s, not leave
    // them running.
    EXPECT_LT (elapsedMs, 10000.0);
    ASSERT_TRUE (pumpUntilIdle());
    EXPECT_TRUE (receiver.received.empty());
}

TEST_F (NoticeFetch, FinishedFetchesAreReleasedAndTheirResultsStillDelivered)
{
    server.setResponse (200, "application/json", R"({"line1":"first"})");
    NoticeFetcher fetcher;
    Receiver first, second;

    ASSERT_TRUE (fetcher.fetch (requestUrl (1), site(), first, first.callback()));
    // Waiting without dispatching leaves the first result queued after its fetch has ended.
    ASSERT_TRUE (waitWithoutDispatching ([&] { return fetcher.activeFetches() == 0; }, 20000));

    // A second fetch releases the finished first one while its result is still queued.
    ASSERT_TRUE (fetcher.fetch (requestUrl (2), site(), second, second.callback()));
    // Both results arrive, so releasing the finished first fetch does not drop the result it had
    // queued.
    ASSERT_TRUE (pumpUntil ([&] { return !first.received.empty() && !second.received.empty(); }, 20000));
    EXPECT_EQ (first.received.front().line1, "first");
}
} // namespace
} // namespace ostrelo::kv
