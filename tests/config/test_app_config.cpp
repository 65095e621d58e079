/*
 * Checks which base URL the app uses for its API and which URLs may carry credentials. The
 * configuration is tested in layers: a JSON document as bytes, one file on disk, then a list of
 * files where the first that exists wins. Whatever cannot be used ends at the built-in default
 * instead of an error. Most cases are table rows, with the _data method filling the columns that
 * the test of the same name fetches.
 */
#include "config/app_config.h"
#include "config/transport_policy.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;

class AppConfigTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void baseUrlFromDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected");
        const QString fallback = AppConfig::defaultBaseUrl();

        QTest::newRow("configured") << QByteArray("{\"apiBaseUrl\": \"https://example.org/api/v1/\"}")
                                    << "https://example.org/api/v1/";
        QTest::newRow("spaces around, no slash") << QByteArray("{\"apiBaseUrl\": \"  https://example.org/v1  \"}")
                                                 << "https://example.org/v1/";
        QTest::newRow("other keys ignored") << QByteArray("{\"x\": 1, \"apiBaseUrl\": \"https://a.example/v2/\"}")
                                            << "https://a.example/v2/";
        QTest::newRow("local http") << QByteArray("{\"apiBaseUrl\": \"http://127.0.0.1:8080/v1/\"}")
                                    << "http://127.0.0.1:8080/v1/";
        QTest::newRow("localhost http") << QByteArray("{\"apiBaseUrl\": \"http://localhost:8080/v1\"}")
                                        << "http://localhost:8080/v1/";
        QTest::newRow("only spaces") << QByteArray("{\"apiBaseUrl\": \"   \"}") << fallback;
        QTest::newRow("empty text") << QByteArray("{\"apiBaseUrl\": \"\"}") << fallback;
        QTest::newRow("number") << QByteArray("{\"apiBaseUrl\": 42}") << fallback;
        QTest::newRow("null") << QByteArray("{\"apiBaseUrl\": null}") << fallback;
        QTest::newRow("absent") << QByteArray("{}") << fallback;
        QTest::newRow("array document") << QByteArray("[\"https://example.org/v1/\"]") << fallback;
        QTest::newRow("not JSON") << QByteArray("apiBaseUrl = https://example.org") << fallback;
        QTest::newRow("not a URL") << QByteArray("{\"apiBaseUrl\": \"::not a url::\"}") << fallback;
        // Relative paths resolve against the base without its query or fragment: "/v1/" would be lost.
        QTest::newRow("with a query") << QByteArray("{\"apiBaseUrl\": \"https://api.ex?\"}") << fallback;
        QTest::newRow("with a fragment") << QByteArray("{\"apiBaseUrl\": \"https://example.org/v1/#top\"}") << fallback;
        QTest::newRow("plain http to another host")
            << QByteArray("{\"apiBaseUrl\": \"http://example.org/v1/\"}") << fallback;
    }

    void baseUrlFromDocument()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        QCOMPARE(AppConfig::fromDocument(document).apiBaseUrl.toString(), expected);
    }

    void defaultIsHttpsUnderV1()
    {
        // nullopt stands for no document at all, which is a different input from an empty object
        // but gives the same default.
        const QUrl url = AppConfig::fromDocument(std::nullopt).apiBaseUrl;
        QCOMPARE(url.scheme(), QString("https"));
        QCOMPARE(url.path(), QString("/v1/"));
    }

    void loadsTheResourceFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.json"));
        // Loaded before the file exists: a missing file must give the default and not fail.
        QVERIFY(AppConfig::loadFrom(path).apiBaseUrl == AppConfig::fromDocument(std::nullopt).apiBaseUrl);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"apiBaseUrl\": \"https://files.example/v1\"}");
        // Closing writes out what QFile still buffers; loadFrom opens the path by itself and could
        // otherwise read an empty file.
        file.close();
        QCOMPARE(AppConfig::loadFrom(path).apiBaseUrl.toString(), QString("https://files.example/v1/"));
    }

    // The first configuration that exists decides, even one that cannot be used.
    void theFirstConfigurationFoundDecides_data()
    {
        QTest::addColumn<QStringList>("present");  // of "beside", "machine", "packaged"; "broken" is unusable
        QTest::addColumn<QString>("expected");
        QTest::newRow("all three") << QStringList{"beside", "machine", "packaged"} << "https://beside.example/v1/";
        QTest::newRow("the machine's over the packaged") << QStringList{"machine", "packaged"}
                                                          << "https://machine.example/v1/";
        QTest::newRow("the packaged alone") << QStringList{"packaged"} << "https://packaged.example/v1/";
        QTest::newRow("none") << QStringList{} << AppConfig::defaultBaseUrl();
        // A file that exists but cannot be parsed still ends the search. The result is the
        // built-in default, not the packaged address, so a damaged machine file does not quietly
        // hand over to the next one.
        QTest::newRow("a broken machine file") << QStringList{"broken", "packaged"} << AppConfig::defaultBaseUrl();
    }

    void theFirstConfigurationFoundDecides()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QStringList places{"beside", "machine", "packaged"};
        QStringList paths;
        // All three paths are listed in order of rank whether or not their files exist; only the
        // names in `present` are written below.
        for (const QString &place : places)
            paths.append(dir.filePath(place + QStringLiteral(".json")));
        for (const QString &name : present) {
            const bool broken = name == QStringLiteral("broken");
            // "broken" is not a place of its own: it puts bad content at the machine's path, index
            // 1. Any other name is written into its own URL, so the expected text tells which file
            // was read.
            QFile file(paths[places.indexOf(broken ? QStringLiteral("machine") : name)]);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(broken ? QByteArray("{ not JSON")
                              : QByteArray("{\"apiBaseUrl\": \"https://") + name.toUtf8() + ".example/v1/\"}");
        }
        QCOMPARE(AppConfig::loadFirstOf(paths).apiBaseUrl.toString(), expected);
    }

    // The slash added at the end is what keeps "v1": resolved against ".../api/v1" without it,
    // "auth/refresh" would replace the last segment and give ".../api/auth/refresh".
    void relativePathsResolveBelowTheBase()
    {
        const QUrl base = AppConfig::normalizeBaseUrl(QStringLiteral(" https://example.org/api/v1 "));
        QCOMPARE(base.resolved(QUrl(QStringLiteral("auth/refresh"))).toString(),
                 QString("https://example.org/api/v1/auth/refresh"));
    }

    // https may go to any host, http only to the local machine: the whole 127.x.x.x range, ::1 and
    // localhost in any case. A private network address does not count as local. The host is judged
    // whole, so 127.0.0.1.example.org is refused, and ftp is refused even on loopback.
    void credentialsPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.org/v1/" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:1/v1/" << true;
        QTest::newRow("http loopback range") << "http://127.8.9.10/v1/" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:80/v1/" << true;
        QTest::newRow("http localhost") << "http://LOCALHOST/v1/" << true;
        QTest::newRow("http private network") << "http://192.168.1.2/v1/" << false;
        QTest::newRow("http public name") << "http://example.org/v1/" << false;
        QTest::newRow("http name that starts like loopback") << "http://127.0.0.1.example.org/" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
    }

    void credentialsPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(mayCarryCredentials(QUrl(url)), allowed);
    }
};

QTEST_GUILESS_MAIN(AppConfigTest)
#include "test_app_config.moc"
