#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A display of its own in front of the server: it passes every byte both
// ways until told to refuse what its clients write. Their writes then fail
// (EPIPE, with SIGPIPE) while their reads see no end: the server seems gone
// to the first write, not to a read. What a client wrote before still
// reaches the server, so that no reply it waits for is lost.
class XProxy
{
public:
    explicit XProxy (const juce::String& serverDisplay);
    ~XProxy();

    // From now on every client's writes fail.
    void refuseWrites();

    juce::String display;   // empty when it could not listen

private:
    // drained: refused, and all it wrote before has been passed on.
    struct Pair { int client, server; bool drained; };

    int connectToServer() const;
    void run();
    void markDrained (const Pair& which);
    void drop (const Pair& gone);

    const std::string serverSocket;
    std::string ownPath;
    int listener = -1;
    int stopPipe[2] = { -1, -1 };
    std::mutex lock;
    std::vector<Pair> pairs;
    bool refusing = false;
    std::thread relay;
};
