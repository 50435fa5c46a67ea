#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace ostrelo::kv::test
{
/** A tiny HTTP server on 127.0.0.1 with an ephemeral port, run on its own thread,
    that records each request line and answers in one of three ways. */
class LocalHttpServer : private juce::Thread
{
public:
    enum class Behaviour
    {
        answer,         // answer each request at once
        neverAnswer,    // read the request, keep the connection open, send nothing
        answerOnRelease // hold the request until release() is called
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    bool isListening() const { return port > 0; }
    int getPort() const { return port; }
    /** "http://127.0.0.1:<port>/" */
    juce::String baseUrl() const;

    void setBehaviour (Behaviour);
    void setResponse (int status, const juce::String& contentType, const juce::String& body);
    void release();

    juce::StringArray requestLines() const;
    int requestCount() const;
    /** Requests that have been answered. An answer is counted before it is
        sent, so a client that has received it always finds it counted. */
    int answeredCount() const;

private:
    void run() override;
    bool readRequest (juce::StreamingSocket&, juce::String& requestLine);
    void answer (juce::StreamingSocket&);

    juce::StreamingSocket listener;
    int port = 0;

    mutable juce::CriticalSection lock;
    Behaviour behaviour = Behaviour::answer;
    int status = 200;
    juce::String contentType{"application/json"};
    juce::String body{"{}"};
    bool released = false;
    juce::StringArray requests;
    int answered = 0;
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;
};
} // namespace ostrelo::kv::test
