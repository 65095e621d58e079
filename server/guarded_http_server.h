#pragma once

#include "server_limits.h"

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mnemara::server {

// The plain-HTTP server with its connections under ConnectionLimits: the library's own
// limits are per read call, so a client sending a header line every few seconds (or
// keeping an idle connection open) held a worker for as long as it liked, and eight such
// clients held them all. Each worker thread serves one connection at a time, reading it
// through a buffer (the library reads a request head one byte per call), and checks each
// request's head (checkRequestHead) before the library parses it.
class GuardedHttpServer : public httplib::Server {
public:
    // `trustedProxy`: the canonical address exempt from the connections-per-client limit
    // (empty for none).
    GuardedHttpServer(ConnectionLimits limits, std::string trustedProxy);

    // Binds like bind_to_port (port 0: a free one, returned) with a long queue of connections
    // waiting to be accepted: the library's queue of 5 dropped the handshakes of a burst of
    // new clients, whose first requests then came too late. -1 when it cannot bind.
    int bindWithBacklog(const std::string &host, int port);

    // Accepts and serves connections (after bindWithBacklog) until halt(), in place of the
    // library's listen: a connection beyond its address's limit is answered 429 and closed
    // as it is accepted, before it waits for a worker (queued idle connections from a few
    // addresses kept everybody else waiting for their turn).
    void run();
    void halt();
    bool isRunning() const { return running_; }

    // From a handler (or the pre-routing handler) on the worker thread: close the connection
    // after this answer, as when a request's body was refused unread.
    static void closeAfterAnswer();

    // Serves one accepted connection until it ends, then closes it. Public so that the
    // request reader can be driven with raw bytes over a socket pair (while run() runs).
    void serve(socket_t sock);

private:
    // Counts a connection of `client`; false when it already has its limit open.
    bool admit(const std::string &client);
    void release(const std::string &client);

    ConnectionLimits limits_;
    std::string trustedProxy_;
    std::atomic<bool> running_ = false;
    std::mutex clientsMutex_;
    std::unordered_map<std::string, int> openByClient_;
};

} // namespace mnemara::server
