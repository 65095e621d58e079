/*
 * Checks how the user's settings are read from stored preferences, changed locally and merged with
 * the server's record. A choice goes first to memory and listeners, then to the preferences, then
 * to the server as a PATCH, while a record from the server takes the same local steps but is not
 * sent back. Values outside the supported set are ignored on each of these ways in. Every test
 * gets fresh preferences and a fake server that logs its requests, and builds the settings object
 * only when its preferences are filled.
 */
#include "api/api_client.h"
#include "state/settings_state.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using test::await;

namespace {

// Gives "[0.5,1,2,...,18]", a list of the accepted length. A different first number makes a list
// that is valid but unequal to the stored one.
QString nineteenWeights(double first = 0.5)
{
    QStringList numbers{QString::number(first)};
    for (int i = 1; i < 19; ++i)
        numbers << QString::number(i);
    return "[" + numbers.join(',') + "]";
}

} // namespace

class SettingsStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    std::shared_ptr<test::MemoryPreferences> prefs;
    std::shared_ptr<ApiClient> api;
    // The handler reads this at each request, so a test can change the answer after init() has
    // run.
    int serverStatus = 200;

    // Stored values are read during construction, so a test must fill the preferences before
    // calling this.
    std::unique_ptr<SettingsState> make() { return std::make_unique<SettingsState>(api, prefs); }

private Q_SLOTS:
    // Runs before each test and each data row, so no stored value or logged request carries over.
    // The status is reset as well, because the test object itself is reused.
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        serverStatus = 200;
        server->setHandler([this](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> responder) {
            responder->send(serverStatus, serverStatus == 200 ? "{}" : R"({"error":"down"})");
        });
        prefs = std::make_shared<test::MemoryPreferences>();
        api = std::make_shared<ApiClient>(server->baseUrl(), std::make_shared<test::MemorySecureStore>(),
                                          std::make_shared<test::ManualClock>());
    }

    // An empty input column means that the key is not stored at all. An empty expected locale
    // means that no language has been chosen.
    void storedValuesAreReadLeniently_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("weights");
        QTest::addColumn<QString>("expectedLocale");
        QTest::addColumn<QString>("expectedAlgorithm");
        QTest::addColumn<bool>("hasWeights");
        QTest::newRow("valid") << "ru" << "fsrs" << nineteenWeights() << "ru" << "fsrs" << true;
        QTest::newRow("unknown locale and algorithm") << "de" << "anki" << "" << "" << "sm2" << false;
        // One weight short: the whole list is dropped rather than filled up.
        QTest::newRow("18 weights") << "" << "" << "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]" << "" << "sm2"
                                    << false;
        QTest::newRow("weights not JSON") << "" << "" << "[1,2" << "" << "sm2" << false;
        QTest::newRow("weights with text") << "" << "" << QString(nineteenWeights()).replace("3", "\"3\"") << ""
                                           << "sm2" << false;
    }

    void storedValuesAreReadLeniently()
    {
        QFETCH(QString, locale);
        QFETCH(QString, algorithm);
        QFETCH(QString, weights);
        QFETCH(QString, expectedLocale);
        QFETCH(QString, expectedAlgorithm);
        QFETCH(bool, hasWeights);
        if (!locale.isEmpty())
            prefs->values.insert("locale", locale);
        if (!algorithm.isEmpty())
            prefs->values.insert("sr_algorithm", algorithm);
        if (!weights.isEmpty())
            prefs->values.insert("fsrs_w", weights);
        const auto settings = make();
        QCOMPARE(settings->localeCode(), expectedLocale);
        QCOMPARE(settings->algorithm(), expectedAlgorithm);
        QCOMPARE(settings->fsrsWeights().has_value(), hasWeights);
        QCOMPARE(settings->schedulerProfile().algorithm, expectedAlgorithm);
        // Reading stored values must not cause any traffic.
        QVERIFY(server->requests().isEmpty());
    }

    void effectiveLocale()
    {
        const auto settings = make();
        // With no choice made, the system's language counts without its region, so "ru_RU" gives
        // "ru". The unsupported "de_DE" falls back to "en", and an explicit choice beats the
        // system.
        QCOMPARE(settings->effectiveLocaleCode("ru_RU"), QString("ru"));
        QCOMPARE(settings->effectiveLocaleCode("de_DE"), QString("en"));
        await(settings->setLocale("en"));
        QCOMPARE(settings->effectiveLocaleCode("ru_RU"), QString("en"));
    }

    void changesGoToMemoryListenersPreferencesThenServer()
    {
        const auto settings = make();
        QSignalSpy changed(settings.get(), &SettingsState::changed);
        // Listeners hear of the change before the preferences or the server are written.
        connect(settings.get(), &SettingsState::changed, this, [&] {
            // The signal is delivered directly, so these checks run inside the emit, before
            // setAlgorithm goes on to store or send anything.
            QVERIFY(!prefs->values.contains("sr_algorithm"));
            QVERIFY(server->requests().isEmpty());
        });
        await(settings->setAlgorithm("fsrs"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(prefs->values.value("sr_algorithm").toString(), QString("fsrs"));
        // The awaited task includes the request, so it can be counted without further waiting.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].method, QByteArray("PATCH"));
        QCOMPARE(server->requests()[0].path, QString("/v1/me"));
        // Just the changed setting is sent, not the whole set.
        QCOMPARE(server->requests()[0].body, QByteArray(R"({"sr_algorithm":"fsrs"})"));

        // The same value again, or an invalid one: nothing happens.
        await(settings->setAlgorithm("fsrs"));
        await(settings->setAlgorithm("anki"));
        await(settings->setLocale("de"));
        // Still the one signal and the one request of the first call.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(server->requests().size(), 1);
    }

    void serverFailuresLeaveTheLocalValue()
    {
        serverStatus = 503;
        const auto settings = make();
        await(settings->setLocale("ru"));
        // The refused request does not roll the choice back, neither in memory nor in the
        // preferences.
        QCOMPARE(settings->localeCode(), QString("ru"));
        QCOMPARE(prefs->values.value("locale").toString(), QString("ru"));
        QCOMPARE(server->requests().size(), 1);
        // The server calls this setting "lang", while the preferences store it as "locale".
        QCOMPARE(server->requests()[0].body, QByteArray(R"({"lang":"ru"})"));
    }

    void applyingTheServersRecord()
    {
        prefs->values.insert("fsrs_w", nineteenWeights());
        const auto settings = make();
        QSignalSpy changed(settings.get(), &SettingsState::changed);

        // Nothing usable: nothing changes, nobody is told.
        await(settings->applyUser(Json::parse(R"({"lang":42,"sr_algorithm":"anki","fsrs_w":[1,2]})")));
        // These weights equal the stored ones, so a valid record without news must stay silent
        // too.
        await(settings->applyUser(Json::parse("{\"fsrs_w\":" + nineteenWeights().toStdString() + "}")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(settings->localeCode(), QString());

        await(settings->applyUser(
            Json::parse(R"({"lang":"ru","sr_algorithm":"fsrs","fsrs_w":)" + nineteenWeights(0.25).toStdString() + "}")));
        // Three settings change in one record, yet listeners are told once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(settings->localeCode(), QString("ru"));
        QCOMPARE(settings->algorithm(), QString("fsrs"));
        QCOMPARE(settings->fsrsWeights()->front(), 0.25);
        QCOMPARE(prefs->values.value("fsrs_w").toString().left(6), QString("[0.25,"));
        // Values that came from the server must not be sent back to it.
        QVERIFY(server->requests().isEmpty());
    }

    // The state goes away while its values are being stored: the tasks end there.
    void destroyedMidTask()
    {
        auto settings = make();
        // The slow store keeps both tasks suspended in their write when the object is destroyed
        // below. Without the delay they could finish first, and the test would show nothing.
        prefs->delay = std::chrono::milliseconds(20);
        auto choosing = test::observe(settings->setLocale(QStringLiteral("ru")));
        // This changes a different setting from the task above, so each of the two has a write of
        // its own to wait for.
        auto applying = test::observe(settings->applyUser(Json{{"sr_algorithm", "fsrs"}}));
        settings.reset();
        // The outcome can be read only once the task has ended, which happens after the object is
        // gone.
        QVERIFY(test::waitForEnd(choosing));
        QVERIFY(test::waitForEnd(applying));
        QCOMPARE(choosing->ended, QString("gone"));
        QCOMPARE(applying->ended, QString("gone"));
    }
};

// The requests and delays need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(SettingsStateTest)
#include "test_settings_state.moc"
