#pragma once

#include "server_options.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace mnemara::server {

// What tests replace: the clock.
struct ServerHooks {
    std::function<QDateTime()> now;  // default: the system clock
};

// The account server: its store, services and HTTP listener.
class AccountServer {
public:
    explicit AccountServer(ServerOptions options, ServerHooks hooks = {});
    ~AccountServer();

    // Binds and starts serving on a thread of its own; returns the port (useful with port
    // 0). Throws std::runtime_error when the address cannot be bound.
    int start();
    void stop();

    // The API base URL, "http://127.0.0.1:PORT/v1/" (https with TLS).
    QString baseUrl() const;
    // The base URL of links handed out: the public URL's "v1/", or baseUrl().
    QString linkBase() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace mnemara::server
