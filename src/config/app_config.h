#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mnemara {

// The one deployment setting: the account server's base URL (absolute, path ending in "/").
struct AppConfig {
    QUrl apiBaseUrl;

    // The built-in base URL used when the configuration names none that can be used.
    static QString defaultBaseUrl();

    // Where the configuration is looked for, in order: the resource beside the executable
    // (a build tree), the machine's own (SYSCONFDIR/mnemara/config.json, /etc for a package,
    // where the machine's administrator points the app at a server), the packaged default
    // (DATADIR/mnemara/config.json). An installed app has nothing beside its executable.
    static QStringList searchPaths();

    // Reads the first configuration of searchPaths that exists; never fails (see fromDocument).
    static AppConfig load();
    static AppConfig loadFirstOf(const QStringList &paths);
    static AppConfig loadFrom(const QString &path);

    // The configuration for a document's bytes, or none when the resource is missing.
    // Anything unusable silently gives the default base URL. A base URL that would send
    // tokens in the clear (http to another machine) is refused too, with one line on
    // standard error, because that is a deployment mistake worth seeing.
    static AppConfig fromDocument(const std::optional<QByteArray> &document);

    // Trims, appends "/" when missing, and parses. Throws std::invalid_argument when the
    // text is not an absolute URL, or has a query or fragment.
    static QUrl normalizeBaseUrl(const QString &text);
};

} // namespace mnemara
