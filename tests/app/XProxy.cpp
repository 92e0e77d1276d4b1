/*
 * Sits between X clients and an X server: it binds a Unix socket under a free display number in
 * /tmp/.X11-unix, and a relay thread accepts each connection, opens a matching one to the real
 * server's socket and copies bytes both ways. The list of pairs is shared between the relay thread
 * and refuseWrites under the mutex; each round run works on a copy and changes the list only
 * through markDrained and drop. After refuseWrites the proxy stops reading from clients, so their
 * later requests no longer reach the server while replies and events still flow back. The
 * destructor wakes the thread through a pipe, joins it and removes the socket file.
 */
#include "XProxy.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    sockaddr_un addressOf (const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s", path.c_str());
        return address;
    }

    bool bindAndListen (int fd, const std::string& path)
    {
        const auto address = addressOf (path);
        return ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 && ::listen (fd, 4) == 0;
    }

    // Copies what one side has to the other: the bytes copied, 0 at the
    // sender's end, -1 when the receiver has gone.
    ssize_t pass (int from, int to)
    {
        char buffer[65536];
        // A read of 0 (sender ended) or -1 skips the loop and is returned as it is; at most 64 KiB
        // moves per call, larger bursts take further poll rounds.
        const auto n = ::read (from, buffer, sizeof (buffer));

        for (ssize_t done = 0; done < n;)
        {
            // MSG_NOSIGNAL turns a vanished receiver into an error instead of a SIGPIPE that would
            // end the test process.
            const auto w = ::send (to, buffer + done, (size_t) (n - done), MSG_NOSIGNAL);

            if (w <= 0)
                return -1;

            done += w;
        }

        return n;
    }
}

// The display's number names the server's socket, e.g. ":1" gives /tmp/.X11-unix/X1.
XProxy::XProxy (const juce::String& serverDisplay)
    : serverSocket ("/tmp/.X11-unix/X" + serverDisplay.fromFirstOccurrenceOf (":", false, false).toStdString())
{
    // The start depends on the pid so that concurrent test processes tend to try different
    // numbers, e.g. pid 12345 tries 945, 952 and so on below 3000; with none bound, listener stays
    // negative and no relay starts.
    for (int number = 600 + (int) (::getpid() % 2000); number < 3000 && listener < 0; number += 7)
    {
        const auto path = "/tmp/.X11-unix/X" + std::to_string (number);

        if (::access (path.c_str(), F_OK) == 0)
            continue;

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (bindAndListen (fd, path))
        {
            listener = fd;
            ownPath = path;
            display = ":" + juce::String (number);
        }
        else
        {
            ::close (fd);
        }
    }

    if (listener >= 0 && ::pipe2 (stopPipe, O_CLOEXEC) == 0)
        relay = std::thread ([this] { run(); });
}

XProxy::~XProxy()
{
    if (relay.joinable())
    {
        // One byte wakes the relay's poll; run leaves its loop on any event of the pipe's read
        // end.
        [[maybe_unused]] const auto written = ::write (stopPipe[1], "x", 1);
        relay.join();
    }

    for (int fd : { listener, stopPipe[0], stopPipe[1] })
        if (fd >= 0)
            ::close (fd);

    if (! ownPath.empty())
        ::unlink (ownPath.c_str());
}

void XProxy::refuseWrites()
{
    const std::lock_guard<std::mutex> guard (lock);
    refusing = true;

    // After SHUT_RD the proxy's reads on a client return 0 once the bytes already received are
    // read; refusing also makes pairs accepted later start shut.
    for (auto& pair : pairs)
        ::shutdown (pair.client, SHUT_RD);
}

int XProxy::connectToServer() const
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = addressOf (serverSocket);

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return fd;

    ::close (fd);
    return -1;
}

void XProxy::run()
{
    for (;;)
    {
        // The poll set is rebuilt each round: index 0 is the stop pipe, 1 the listener, then pair
        // i's client at 2 + 2i and server at 3 + 2i.
        std::vector<pollfd> fds { { stopPipe[0], POLLIN, 0 }, { listener, POLLIN, 0 } };
        std::vector<Pair> current;
        bool refused = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            current = pairs;
            refused = refusing;
        }

        // A drained client is watched only for its end: its side reads
        // as ready for good once shut.
        for (const auto& pair : current)
        {
            fds.push_back ({ pair.client, (short) (pair.drained ? 0 : POLLIN), 0 });
            fds.push_back ({ pair.server, POLLIN, 0 });
        }

        if (::poll (fds.data(), fds.size(), -1) < 0 || fds[0].revents != 0)
            break;

        if (fds[1].revents & POLLIN)
        {
            // If the server cannot be reached, the client's connection is closed at once and it
            // sees its end.
            const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectToServer() : -1;
            const std::lock_guard<std::mutex> guard (lock);

            if (server >= 0)
            {
                // A new pair joins the poll set only next round, so the indices into current stay
                // valid.
                pairs.push_back ({ client, server, false });

                if (refusing)
                    ::shutdown (client, SHUT_RD);
            }
            else if (client >= 0)
            {
                ::close (client);
            }
        }

        for (size_t i = 0; i < current.size(); ++i)
        {
            const auto& pair = current[i];
            const auto clientEvents = fds[2 + 2 * i].revents;
            bool open = true;

            if (pair.drained)
            {
                open = (clientEvents & (POLLHUP | POLLERR)) == 0;
            }
            else if ((clientEvents & (POLLIN | POLLHUP)) != 0)
            {
                const auto passed = pass (pair.client, pair.server);

                // Refused, the client's side ends once what it wrote before is through.
                if (passed == 0 && refused && (clientEvents & POLLHUP) == 0)
                    markDrained (pair);
                else
                    open = passed > 0;
            }

            if (open && (fds[3 + 2 * i].revents & (POLLIN | POLLHUP)) != 0)
                open = pass (pair.server, pair.client) > 0;

            if (! open)
                drop (pair);
        }
    }

    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& pair : pairs)
    {
        ::close (pair.client);
        ::close (pair.server);
    }

    pairs.clear();
}

void XProxy::markDrained (const Pair& which)
{
    // Matched by client descriptor, since current is a copy and its entries are not the shared
    // list's.
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& pair : pairs)
        if (pair.client == which.client)
            pair.drained = true;
}

void XProxy::drop (const Pair& gone)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Closes both sockets of the pair, so its client sees the connection end.
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
    {
        if (it->client == gone.client)
        {
            ::close (it->client);
            ::close (it->server);
            pairs.erase (it);
            return;
        }
    }
}
