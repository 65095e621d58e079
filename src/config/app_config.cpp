/*
 * Works out the account server's base URL from a JSON file, with the address compiled into the
 * program as the fallback. load() takes the first search path that exists, loadFrom() reads its
 * bytes and fromDocument() decides: the configured text must be present, pass normalizeBaseUrl()
 * and then mayCarryCredentials(). Missing, unreadable and unusable files therefore all lead to the
 * same default.
 */
#include "config/app_config.h"

#include "config/transport_policy.h"
#include "json/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

#if !defined(MNEMARA_DEFAULT_API_BASE_URL) || !defined(MNEMARA_SYSCONF_DIR) || !defined(MNEMARA_DATA_DIR)
#error "MNEMARA_DEFAULT_API_BASE_URL, MNEMARA_SYSCONF_DIR and MNEMARA_DATA_DIR must be defined by the build"
#endif

namespace mnemara {

QString AppConfig::defaultBaseUrl()
{
    return QStringLiteral(MNEMARA_DEFAULT_API_BASE_URL);
}

QStringList AppConfig::searchPaths()
{
    // applicationDirPath() needs the QCoreApplication object, so load() has to be called after
    // that has been made.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/assets/config/config.json"),
            QStringLiteral(MNEMARA_SYSCONF_DIR "/mnemara/config.json"),
            QStringLiteral(MNEMARA_DATA_DIR "/mnemara/config.json")};
}

AppConfig AppConfig::load()
{
    return loadFirstOf(searchPaths());
}

AppConfig AppConfig::loadFirstOf(const QStringList &paths)
{
    // The first that exists decides, usable or not: a machine's broken file is not
    // silently replaced by the packaged one.
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            return loadFrom(path);
    return fromDocument(std::nullopt);
}

AppConfig AppConfig::loadFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fromDocument(std::nullopt);
    return fromDocument(file.readAll());
}

QUrl AppConfig::normalizeBaseUrl(const QString &text)
{
    QString trimmed = text.trimmed();
    // Relative paths replace whatever follows the base's last slash: "cards" against "/api" gives
    // "/cards", against "/api/" it gives "/api/cards".
    if (!trimmed.endsWith(QLatin1Char('/')))
        trimmed += QLatin1Char('/');
    // Strict mode refuses malformed text, where the default tolerant mode would try to repair it.
    const QUrl url(trimmed, QUrl::StrictMode);
    // A text without a scheme is relative and fails here, as does one with a scheme but no host,
    // such as a file URL with three slashes.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw std::invalid_argument("not an absolute URL: " + trimmed.toStdString());
    // API paths resolve against the base, which drops its query and fragment: with either,
    // the appended "/" is not the path's and the base's own path would be lost.
    if (url.hasQuery() || url.hasFragment() || !url.path().endsWith(QLatin1Char('/')))
        throw std::invalid_argument("a base URL has no query or fragment: " + trimmed.toStdString());
    return url;
}

namespace {

std::optional<QString> configuredBaseUrl(const std::optional<QByteArray> &document)
{
    if (!document)
        return std::nullopt;
    // Bytes that do not parse become an empty Json, so they go the same way as a document without
    // the setting.
    const std::optional<QString> value = textMember(parseJson(*document).value_or(Json()), "apiBaseUrl");
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

AppConfig AppConfig::fromDocument(const std::optional<QByteArray> &document)
{
    // The built-in address is normalised outside the try below, so a build must define a valid
    // absolute URL without query or fragment; otherwise the exception reaches the caller.
    const AppConfig fallback{normalizeBaseUrl(defaultBaseUrl())};
    const auto configured = configuredBaseUrl(document);
    if (!configured)
        return fallback;
    QUrl url;
    try {
        url = normalizeBaseUrl(*configured);
    } catch (const std::invalid_argument &) {
        return fallback;
    }
    // Checked on the parsed URL, since the rule needs its scheme and host: plain http to localhost
    // is kept, plain http to another machine gives the fallback.
    if (!mayCarryCredentials(url)) {
        std::fprintf(stderr, "config: ignoring apiBaseUrl %s: tokens may only travel over https "
                             "(plain http is allowed for this machine only)\n",
                     qPrintable(url.toString()));
        return fallback;
    }
    return AppConfig{url};
}

} // namespace mnemara
