#pragma once

#include "domain/timestamps.h"
#include "server_store.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>

namespace mnemara::server {

// What every service shares: the store, the clock and the signing secret.
struct ServerContext {
    ServerStore &store;
    std::function<QDateTime()> now;
    QByteArray secret;

    QString timestamp() const { return formatTimestamp(now()); }
};

} // namespace mnemara::server
