#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace mnemara::server {

class AdminService;
class AudioService;
class FsrsFitService;
class AuthService;
class ReviewService;
class SyncService;
class ServerStore;

// The largest request body read, a push's. Each route reads at most the body it needs (a
// sign-in fits in far less); a longer one is refused from its Content-Length and answered
// 413. Bodies come with a Content-Length and unencoded: a chunked or compressed body is
// refused before any of it is read.
inline constexpr std::size_t maxRequestBodyBytes = 4 * 1024 * 1024;

struct Services {
    ServerStore &store;
    AuthService &auth;
    SyncService &sync;
    ReviewService &reviews;
    AudioService &audio;
    FsrsFitService &fits;
    AdminService &admin;
    // The API's base URL as clients reach it ("https://host/v1/"), for the links handed out;
    // never taken from a request's Host header, which the client chooses.
    std::function<QString()> linkBase;
    // The reverse proxy whose X-Forwarded-For names the client (canonical form); empty for none.
    std::string trustedProxy;
};

// The API under "/v1/": thin handlers that read the request, call a service and write
// its JSON; every failure answers {"error": text} with its status.
void installRoutes(httplib::Server &http, Services services);

} // namespace mnemara::server
