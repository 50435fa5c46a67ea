#include "storage/LocalHttpServer.h"

namespace ostrelo::kv::test
{
// Port 0 lets the system pick a free port. If binding fails, port stays 0, which isListening
// reports, and the thread never starts.
LocalHttpServer::LocalHttpServer() : juce::Thread ("local http server")
{
    if (listener.createListener (0, "127.0.0.1"))
    {
        port = listener.getBoundPort();
        startThread();
    }
}

// The thread is stopped before the listener closes because run() still polls it;
// waitForThreadToExit allows up to 5 s.
LocalHttpServer::~LocalHttpServer()
{
    signalThreadShouldExit();
    waitForThreadToExit (5000);
    listener.close();
}

juce::String LocalHttpServer::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/";
}

// Applies to requests read after the call; a socket already held stays held.
void LocalHttpServer::setBehaviour (Behaviour newBehaviour)
{
    const juce::ScopedLock sl (lock);
    behaviour = newBehaviour;
}

// Read when each answer is built, so held requests answered after release get the response set at
// that time.
void LocalHttpServer::setResponse (int newStatus, const juce::String& newContentType, const juce::String& newBody)
{
    const juce::ScopedLock sl (lock);
    status = newStatus;
    contentType = newContentType;
    body = newBody;
}

// Never reset, so after one call each request held under answerOnRelease is answered on a later
// pass of the run loop.
void LocalHttpServer::release()
{
    const juce::ScopedLock sl (lock);
    released = true;
}

juce::StringArray LocalHttpServer::requestLines() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

int LocalHttpServer::requestCount() const
{
    const juce::ScopedLock sl (lock);
    return requests.size();
}

int LocalHttpServer::answeredCount() const
{
    const juce::ScopedLock sl (lock);
    return answered;
}

// Polls in 50 ms steps so an exit request is noticed, and searches all the text gathered so far,
// so a blank line split across reads is still found. Gives up after 5 s or when the peer closes;
// any body is left unread.
bool LocalHttpServer::readRequest (juce::StreamingSocket& socket, juce::String& requestLine)
{
    juce::MemoryBlock received;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (!threadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
    {
        if (socket.waitUntilReady (true, 50) != 1)
            continue;

        char buffer[1024];
        const auto n = socket.read (buffer, (int) sizeof (buffer), false);
        if (n <= 0)
            return false;

        received.append (buffer, (size_t) n);
        const auto text = received.toString();
        if (text.contains ("\r\n\r\n"))
        {
            requestLine = text.upToFirstOccurrenceOf ("\r\n", false, false);
            return true;
        }
    }

    return false;
}

void LocalHttpServer::answer (juce::StreamingSocket& socket)
{
    // Built under the lock, so a concurrent setResponse cannot mix old and new fields.
    juce::String response;
    {
        const juce::ScopedLock sl (lock);
        const auto payload = body.toStdString();
        // Content-Length counts the UTF-8 bytes of the body, not its characters.
        response << "HTTP/1.1 " << status << " Test\r\n"
                 << "Content-Type: " << contentType << "\r\n"
                 << "Content-Length: " << (int) payload.size() << "\r\n"
                 << "Connection: close\r\n\r\n"
                 << body;
    }

    // Counted before the bytes go out: a client that has read the answer must
    // find it counted, whatever the scheduler does after the write.
    {
        const juce::ScopedLock sl (lock);
        ++answered;
    }

    const auto bytes = response.toStdString();
    socket.write (bytes.data(), (int) bytes.size());
    socket.close();
}

void LocalHttpServer::run()
{
    while (!threadShouldExit())
    {
        {
            juce::ScopedLock sl (lock);
            // Held sockets are moved out under the lock, and the lock is then dropped while
            // writing, so the test thread's accessors are not blocked by socket writes.
            if (released && behaviour == Behaviour::answerOnRelease && !held.empty())
            {
                auto waiting = std::move (held);
                held.clear();
                const juce::ScopedUnlock unlock (lock);
                for (auto& socket : waiting)
                    answer (*socket);
            }
        }

        if (listener.waitUntilReady (true, 20) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
        if (client == nullptr)
            continue;

        juce::String requestLine;
        // A request that times out or fails is neither recorded nor answered; its socket is
        // released when client goes out of scope.
        if (!readRequest (*client, requestLine))
            continue;

        Behaviour now;
        {
            const juce::ScopedLock sl (lock);
            requests.add (requestLine);
            // The behaviour is read under the same lock that records the request.
            now = behaviour;
        }

        if (now == Behaviour::answer)
            answer (*client);
        else
        {
            const juce::ScopedLock sl (lock);
            held.push_back (std::move (client));
        }
    }

    // Dropping the held sockets on exit closes those connections.
    const juce::ScopedLock sl (lock);
    held.clear();
}
} // namespace ostrelo::kv::test
