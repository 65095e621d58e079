#pragma once

#include "server_limits.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <variant>

namespace mnemara::server {

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8787;  // 0 picks a free port
    QString dataDir;
    // Where the data lives: "sqlite:PATH" or a PostgreSQL connection string; empty: the
    // SQLite file server.sqlite in the data folder.
    QString database;
    int databaseConnections = 8;  // PostgreSQL's pool; SQLite has one connection
    // Where recordings are kept; empty: "media" in the data folder. Several servers on one
    // database share one such folder.
    QString mediaDir;
    QString tlsCert;
    QString tlsKey;
    QString adminEmail;
    QString mailLog;
    // Where clients reach the server ("https://cards.example.org/", behind a reverse proxy),
    // for the links it hands out; empty: the listen address. Always ends with "/".
    QString publicUrl;
    // The address of a reverse proxy in front: for its requests the client is the last
    // address of X-Forwarded-For. Empty: every peer is a client.
    QString trustedProxy;
    std::optional<QString> ttsCommand;  // none: espeak-ng when installed; empty: no speech
    int audioQuota = 50;
    int fitsPerDay = 5;  // FSRS weight fits a user may start per UTC day
    bool logRequests = true;
    // Not on the command line; tests change them.
    ConnectionLimits connections;
    SignInLimits signIn;
    ContentLimits content;
    SpeechLimits speech;
};

// The command line without the program name; an error text for bad usage.
std::variant<ServerOptions, QString> parseServerOptions(const QStringList &arguments);

extern const char *const serverUsage;

} // namespace mnemara::server
