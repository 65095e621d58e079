#include "server_options.h"

#include "client_address.h"
#include "domain/email_address.h"
#include "users.h"

#include <QUrl>

namespace mnemara::server {

const char *const serverUsage =
    "usage: mnemara-server --data DIR [--database URL] [--db-connections N] [--media DIR]\n"
    "                      [--speech-deadline SECONDS]\n"
    "                      [--listen HOST:PORT] [--tls-cert FILE --tls-key FILE]\n"
    "                      [--admin EMAIL] [--mail-log FILE] [--tts-command PROGRAM] [--audio-quota N]\n"
    "                      [--fits-per-day N]\n"
    "                      [--card-quota N] [--deck-quota N] [--content-quota-mb N] [--public-url URL]\n"
    "                      [--trusted-proxy ADDRESS] [--connections-per-address N] [--quiet]\n"
    "       mnemara-server copy-database --from URL --to URL\n";

std::variant<ServerOptions, QString> parseServerOptions(const QStringList &arguments)
{
    ServerOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        if (name == QStringLiteral("--quiet")) {
            options.logRequests = false;
            continue;
        }
        if (i + 1 >= arguments.size())
            return QStringLiteral("%1 needs a value").arg(name);
        const QString value = arguments[++i];
        if (name == QStringLiteral("--listen")) {
            const qsizetype colon = value.lastIndexOf(u':');
            bool ok = false;
            const int port = value.mid(colon + 1).toInt(&ok);
            if (colon <= 0 || !ok || port < 0 || port > 65535)
                return QStringLiteral("--listen takes HOST:PORT");
            options.host = value.left(colon);
            if (options.host.startsWith(u'[') && options.host.endsWith(u']'))
                options.host = options.host.mid(1, options.host.size() - 2);
            options.port = port;
        } else if (name == QStringLiteral("--data")) {
            options.dataDir = value;
        } else if (name == QStringLiteral("--database")) {
            options.database = value;
        } else if (name == QStringLiteral("--db-connections")) {
            bool ok = false;
            options.databaseConnections = value.toInt(&ok);
            if (!ok || options.databaseConnections < 1 || options.databaseConnections > 1000)
                return QStringLiteral("--db-connections takes a number from 1 to 1000");
        } else if (name == QStringLiteral("--media")) {
            options.mediaDir = value;
        } else if (name == QStringLiteral("--tls-cert")) {
            options.tlsCert = value;
        } else if (name == QStringLiteral("--tls-key")) {
            options.tlsKey = value;
        } else if (name == QStringLiteral("--admin")) {
            const auto email = normalizeEmail(value);
            if (!email)
                return QStringLiteral("--admin takes an e-mail address");
            options.adminEmail = *email;
        } else if (name == QStringLiteral("--public-url")) {
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))
                || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
                return QStringLiteral("--public-url takes an http or https URL without user, query or fragment");
            options.publicUrl = url.toString(QUrl::FullyEncoded);
            if (!options.publicUrl.endsWith(u'/'))
                options.publicUrl += u'/';
        } else if (name == QStringLiteral("--trusted-proxy")) {
            const auto address = canonicalIpAddress(value.toStdString());
            if (address.empty())
                return QStringLiteral("--trusted-proxy takes an IP address");
            options.trustedProxy = QString::fromStdString(address);
        } else if (name == QStringLiteral("--mail-log")) {
            options.mailLog = value;
        } else if (name == QStringLiteral("--tts-command")) {
            options.ttsCommand = value;
        } else if (name == QStringLiteral("--card-quota")) {
            bool ok = false;
            const int quota = value.toInt(&ok);
            if (!ok || quota < 0)
                return QStringLiteral("--card-quota takes a number");
            options.content.cardsPerUser = quota;
        } else if (name == QStringLiteral("--connections-per-address")) {
            bool ok = false;
            options.connections.connectionsPerClient = value.toInt(&ok);
            if (!ok || options.connections.connectionsPerClient < 1)
                return QStringLiteral("--connections-per-address takes a number of at least 1");
        } else if (name == QStringLiteral("--deck-quota")) {
            bool ok = false;
            options.content.decksPerUser = value.toInt(&ok);
            if (!ok || options.content.decksPerUser < 0)
                return QStringLiteral("--deck-quota takes a number");
        } else if (name == QStringLiteral("--content-quota-mb")) {
            bool ok = false;
            const int megabytes = value.toInt(&ok);
            if (!ok || megabytes < 0)
                return QStringLiteral("--content-quota-mb takes a number");
            options.content.contentBytesPerUser = std::int64_t(megabytes) * 1024 * 1024;
        } else if (name == QStringLiteral("--fits-per-day")) {
            bool ok = false;
            options.fitsPerDay = value.toInt(&ok);
            if (!ok || options.fitsPerDay < 0)
                return QStringLiteral("--fits-per-day takes a number");
        } else if (name == QStringLiteral("--speech-deadline")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            if (!ok || seconds < 1 || seconds > 3600)
                return QStringLiteral("--speech-deadline takes seconds from 1 to 3600");
            options.speech.jobDeadline = std::chrono::seconds(seconds);
        } else if (name == QStringLiteral("--audio-quota")) {
            bool ok = false;
            options.audioQuota = value.toInt(&ok);
            if (!ok || options.audioQuota < 0)
                return QStringLiteral("--audio-quota takes a number");
        } else {
            return QStringLiteral("unknown option %1").arg(name);
        }
    }
    if (options.dataDir.isEmpty())
        return QStringLiteral("--data DIR is required");
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty())
        return QStringLiteral("--tls-cert and --tls-key go together");
    return options;
}

} // namespace mnemara::server
