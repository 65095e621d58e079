/*
 * Exercises the theme settings from parsing hex and registry texts, through loading, storing and
 * sending preferences, to rebuilding the app theme. Before each test, init() replaces the fake
 * server, the in-memory preferences, the accent reader and the API client. make() then builds a
 * state on top of them, so stored preferences have to be filled in before it is called. Requests
 * recorded by the server show what was sent, and signal spies show how often a change was
 * announced.
 */
#include "api/api_client.h"
#include "l10n/app_localizations.h"
#include "l10n/screen_texts.h"
#include "state/theme_binding.h"
#include "state/theme_state.h"
#include "theme/app_theme.h"
#include "theme/seed_presets.h"
#include "theme/system_accent.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using test::await;

// Lets the hexTexts table hold optional strings. The macro specialises a Qt template, so it has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An accent the test decides, and whether reading it fails.
class FakeAccentReader final : public AccentReader {
public:
    // Empty stands for a system without a known accent. Tests may set it after the state was
    // built; the state sees it at the next read.
    std::optional<QColor> accent;
    int reads = 0;
    QCoro::Task<std::optional<QColor>> read() override
    {
        ++reads;
        co_return accent;
    }
};

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    std::shared_ptr<test::MemoryPreferences> prefs;
    std::shared_ptr<FakeAccentReader> accent;
    std::shared_ptr<ApiClient> api;

    // Waits for the first accent read, so that tests start from a settled state and can count
    // reads and signals from there. qWaitFor runs the event loop meanwhile. QVERIFY returns
    // without a value and so cannot be used in this function; qFatal ends the run instead.
    std::unique_ptr<ThemeState> make()
    {
        auto theme = std::make_unique<ThemeState>(api, prefs, accent);
        if (!QTest::qWaitFor([&] { return theme->accentLoaded(); }))
            qFatal("the accent was never read");
        return theme;
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        // Answers each request with success and an empty object, so sending a setting does not
        // fail.
        server->setHandler([](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> r) { r->send(200, "{}"); });
        prefs = std::make_shared<test::MemoryPreferences>();
        accent = std::make_shared<FakeAccentReader>();
        api = std::make_shared<ApiClient>(server->baseUrl(), std::make_shared<test::MemorySecureStore>(),
                                          std::make_shared<test::ManualClock>());
    }

    // There are three outcomes: upper-case "#RRGGBB" for a valid text, an empty text for blanks,
    // and nullopt for a refused or absent one. Blank and refused must stay apart, because an empty
    // seed clears the colour while a refused one leaves it alone.
    void hexTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("valid");
        QTest::newRow("lower case with blanks") << std::optional<QString>(" #5b6cff ") << std::optional<QString>("#5B6CFF");
        QTest::newRow("no hash") << std::optional<QString>("5B6CFF") << std::optional<QString>();
        QTest::newRow("five digits") << std::optional<QString>("#5B6CF") << std::optional<QString>();
        QTest::newRow("blanks only") << std::optional<QString>("   ") << std::optional<QString>("");
        QTest::newRow("colour name") << std::optional<QString>("red") << std::optional<QString>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
    }

    void hexTexts()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, valid);
        QCOMPARE(SeedPreset::validateHex(text), valid);
        // normalizeHex drops that distinction: blank, refused and absent texts all give an empty
        // string.
        QCOMPARE(SeedPreset::normalizeHex(text), valid.value_or(QString()));
    }

    void presets()
    {
        QCOMPARE(SeedPreset::all().size(), 7);
        QCOMPARE(SeedPreset::defaultPreset().hex(), QString("#5B6CFF"));
        // Without a text the default preset's colour is used. QColor::name() writes lower case,
        // the presets upper case.
        QCOMPARE(SeedPreset::colorFromHex(QString()).name(), QString("#5b6cff"));
        QCOMPARE(SeedPreset::colorFromHex(QString("#00696e")).rgb(), QRgb(0xFF00696E));
        QCOMPARE(SeedPreset::fromHex(QString("#00696e"))->key, QString("teal"));
        // A custom colour matches no preset, whereas no colour at all means the default one.
        QCOMPARE(SeedPreset::fromHex(QString("#123456")), std::nullopt);
        QCOMPARE(SeedPreset::fromHex(std::nullopt)->key, QString("brand"));
        const AppLocalizations en("en"), ru("ru");
        // This pins the position in the list as well as the name, so reordering the presets breaks
        // it.
        QCOMPARE(seedPresetName(en, SeedPreset::all()[4].key), QString("Crimson"));
        QCOMPARE(seedPresetName(ru, SeedPreset::defaultPreset().key), ru.seedBrand());
        QCOMPARE(seedPresetName(en, "unknown"), QString("Brand indigo (default)"));
    }

    void registryOutput()
    {
        const QString output = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\DWM\r\n"
                               "    AccentColor    REG_DWORD    0xff9d5a00\r\n\r\n";
        // The registry value holds the channels as alpha, blue, green, red: in 0xff9d5a00 the
        // lowest byte 00 is red, 5a green and 9d blue, which gives #005a9d.
        QCOMPARE(accentFromRegOutput(output)->name(), QString("#005a9d"));
        QCOMPARE(accentFromRegOutput("ERROR: The system was unable to find the specified registry key"), std::nullopt);
    }

    void storedPreferencesAreReadLeniently()
    {
        // One value of each kind: a lower-case colour is normalised, the text "true" counts as a
        // boolean, and the unknown contrast falls back to "standard" without spoiling the others.
        prefs->values = {{"theme_mode", "dark"}, {"seed_color", "#5b6cff"}, {"dynamic_color", "true"},
                         {"contrast", "extreme"}, {"sound_enabled", false}};
        auto theme = make();
        QCOMPARE(theme->mode(), QString("dark"));
        QCOMPARE(theme->seedHex(), QString("#5B6CFF"));
        QCOMPARE(SeedPreset::fromHex(theme->seedHex())->key, QString("brand"));
        QVERIFY(theme->dynamicColor());
        QCOMPARE(theme->contrast(), QString("standard"));
        QCOMPARE(theme->contrastLevel(), 0.0);
        QVERIFY(!theme->soundEnabled());
        QCOMPARE(accent->reads, 1);
    }

    void settersValidateStoreAndSend()
    {
        auto theme = make();
        QSignalSpy changed(theme.get(), &ThemeState::changed);
        // Refused values must leave no trace, neither a signal nor a request.
        await(theme->setSeedHex("red"));
        await(theme->setMode("sepia"));
        await(theme->setContrast("extreme"));
        QCOMPARE(changed.size(), 0);
        QVERIFY(server->requests().isEmpty());

        await(theme->setSeedHex(" #123456 "));
        await(theme->setMode("dark"));
        await(theme->setContrast("high"));
        await(theme->setSoundEnabled(false));
        // Four settings changed, but three requests follow below: the sound setting is stored on
        // the device and not sent.
        QCOMPARE(changed.size(), 4);
        QCOMPARE(prefs->values.value("seed_color").toString(), QString("#123456"));
        QCOMPARE(prefs->values.value("sound_enabled").toBool(), false);
        QCOMPARE(theme->contrastLevel(), 1.0);
        QStringList bodies;
        for (const auto &request : server->requests())
            bodies << QString::fromUtf8(request.body);
        // Also fixes the order and the field names: the mode is sent as "theme" although it is
        // stored as "theme_mode".
        QCOMPARE(bodies, (QStringList{"{\"seed_color\":\"#123456\"}", "{\"theme\":\"dark\"}", "{\"contrast\":\"high\"}"}));
    }

    void dynamicColourFollowsTheAccentOnceKnown()
    {
        auto theme = make();
        await(theme->setDynamicColor(true));
        QCOMPARE(server->requests().last().body, QByteArray("{\"dynamic_color\":true}"));
        // Dynamic colour is on but no accent is known yet, so the chosen seed still applies.
        QCOMPARE(theme->effectiveSeed(), theme->seed());
        accent->accent = QColor("#005A9D");
        QSignalSpy changed(theme.get(), &ThemeState::changed);
        await(theme->refreshSystemAccent());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme->effectiveSeed(), QColor("#005A9D"));
        // The accent stays known; switching the setting off is enough to return to the chosen
        // seed.
        await(theme->setDynamicColor(false));
        QCOMPARE(theme->effectiveSeed(), theme->seed());
    }

    void applyingTheServersRecord()
    {
        prefs->values.insert("seed_color", "#123456");
        auto theme = make();
        QSignalSpy changed(theme.get(), &ThemeState::changed);
        // Nothing here is usable: a null seed, an unknown theme, and "true" as text, which stored
        // preferences accept but the server's record does not.
        await(theme->applyUser(Json::parse("{\"dynamic_color\":\"true\",\"seed_color\":null,\"theme\":\"sepia\"}")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(theme->seedHex(), QString("#123456"));

        await(theme->applyUser(Json::parse("{\"seed_color\":\"\",\"theme\":\"light\",\"dynamic_color\":true,\"contrast\":\"medium\"}")));
        // Four fields changed, yet the record is announced as one change. The empty seed clears
        // the stored colour, where null left it alone above.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme->seedHex(), QString());
        QCOMPARE(prefs->values.value("seed_color").toString(), QString());
        QCOMPARE(theme->mode(), QString("light"));
        QVERIFY(theme->dynamicColor());
        QCOMPARE(theme->contrast(), QString("medium"));
        // Values that came from the server must not be sent back to it.
        QVERIFY(server->requests().isEmpty());
    }

    void theAppThemeFollowsTheSettings()
    {
        auto state = make();
        AppTheme theme;
        bool systemDark = true;
        // The binding asks the callback for the system's brightness, so changing the captured
        // variable stands for a change of the system. It is declared after the state and the theme
        // it refers to, and so is destroyed before them.
        ThemeBinding binding(*state, theme, [&] { return systemDark; });
        QVERIFY(theme.dark());  // "system" follows the operating system
        QSignalSpy rebuilt(&theme, &AppTheme::changed);

        await(state->setMode(QStringLiteral("light")));
        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(!theme.dark());
        await(state->setSeedHex(QStringLiteral("#386A20")));
        QCOMPARE(rebuilt.count(), 2);
        QCOMPARE(theme.colors().value(QStringLiteral("primary")).value<QColor>(),
                 generateScheme(QColor(0x38, 0x6A, 0x20), false, 0.0).color(color::Role::primary));
        await(state->setSoundEnabled(false));
        // The state does announce a sound change, but nothing in the theme depends on it, so no
        // rebuild follows.
        QCOMPARE(rebuilt.count(), 2);

        await(state->setMode(QStringLiteral("system")));
        QVERIFY(theme.dark());
        // The system turns light: the platform sends the application a new palette.
        systemDark = false;
        QEvent paletteChange(QEvent::ApplicationPaletteChange);
        // sendEvent delivers before it returns, so the theme can be checked at once, without
        // running the event loop. Changing systemDark alone notifies nobody; the event makes the
        // binding look again.
        QCoreApplication::sendEvent(QCoreApplication::instance(), &paletteChange);
        QVERIFY(!theme.dark());
    }

    // The state goes away while its values are being stored: the tasks end there.
    void destroyedMidTask()
    {
        auto state = make();
        // The delay keeps both tasks waiting for the store when the state is destroyed; set before
        // make() it would slow the loading instead.
        prefs->delay = std::chrono::milliseconds(20);
        auto choosing = test::observe(state->setDynamicColor(true));
        auto applying = test::observe(state->applyUser(Json{{"theme", "dark"}, {"contrast", "high"}}));
        state.reset();
        // Both tasks have to finish by themselves after the state is gone; how they ended is read
        // only once they have.
        QVERIFY(test::waitForEnd(choosing));
        QVERIFY(test::waitForEnd(applying));
        QCOMPARE(choosing->ended, QString("gone"));
        QCOMPARE(applying->ended, QString("gone"));
    }
};

QTEST_GUILESS_MAIN(ThemeTest)
#include "test_theme_state.moc"
