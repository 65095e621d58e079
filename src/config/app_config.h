#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace mnemara {

// The one deployment setting: the account server's base URL (absolute, path ending in "/").
struct AppConfig {
    QUrl apiBaseUrl;

    // The built-in base URL used when the configuration names none that can be used.
    static QString defaultBaseUrl();

    // Where the configuration resource lives: beside the executable.
    static QString resourcePath();

    // Reads the configuration resource; never fails (see fromDocument).
    static AppConfig load();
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
