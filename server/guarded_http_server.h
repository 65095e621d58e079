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

    // From a handler (or the pre-routing handler) on the worker thread: close the connection
    // after this answer, as when a request's body was refused unread.
    static void closeAfterAnswer();

private:
    bool process_and_close_socket(socket_t sock) override;

    ConnectionLimits limits_;
};

} // namespace mnemara::server
