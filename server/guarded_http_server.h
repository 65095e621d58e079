#pragma once

#include "server_limits.h"

#include <httplib.h>

namespace mnemara::server {

// The plain-HTTP server with its connections under ConnectionLimits: the library's own
// limits are per read call, so a client sending a header line every few seconds (or
// keeping an idle connection open) held a worker for as long as it liked, and eight such
// clients held them all. Each worker thread serves one connection at a time.
class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(ConnectionLimits limits);

    // Binds like bind_to_port (port 0: a free one, returned) with a long queue of connections
    // waiting to be accepted: the library's queue of 5 dropped the handshakes of a burst of
    // new clients, whose first requests then came too late. -1 when it cannot bind.
    int bindWithBacklog(const std::string &host, int port);

    // From a handler (or the pre-routing handler) on the worker thread: close the connection
    // after this answer, as when a request's body was refused unread.
    static void closeAfterAnswer();

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
};

} // namespace mnemara::server
