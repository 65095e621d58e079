// Start-up figures of the application itself: from launching the process to its first
// frame, and to a ready home shell (the due count and deck list read) for an account of
// 100,000 cards in 50 decks; the resident memory once ready. Each start is a new process
// (this program started again with --child); the figures are medians of five starts.
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "db/store.h"
#include "platform/clock.h"
#include "platform/process_secure_store.h"
#include "platform/settings_preferences.h"
#include "state/account_status.h"
#include "state/deck_library.h"
#include "state/deck_list_model.h"
#include "state/product_state.h"

#include "corpus.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Mnemara_UiPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_StatePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_AudioPlugin)

using namespace mnemara;

namespace {

const QString account = QStringLiteral("demo");
constexpr int cardCount = 100'000;
constexpr int deckCount = 50;
constexpr int starts = 5;

void buildAccount(const QString &path)
{
    Store store(openDatabaseFile(path), {});
    for (int i = 0; i < deckCount; ++i)
        store.upsertDeck(DeckRow{.accountId = account,
                                 .id = QStringLiteral("deck-%1").arg(i, 2, 10, QChar('0')),
                                 .name = QStringLiteral("Deck %1").arg(i),
                                 .version = 1,
                                 .createdAt = "2024-01-01T00:00:00.000Z",
                                 .updatedAt = "2024-01-01T00:00:00.000Z"});
    bench::Corpus corpus;
    std::vector<CardRow> cards;
    cards.reserve(cardCount);
    for (int i = 0; i < cardCount; ++i)
        cards.push_back(corpus.card(account, i, deckCount));
    store.upsertCards(cards);
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// One start: prints "frame MS", then "ready MS RSS_KIB" (times since main began).
int child(const QString &databasePath, bool signedIn, int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir scratch;
    auto secrets = std::make_shared<ProcessSecureStore>();
    if (signedIn) {
        auto profile = secrets->write(QStringLiteral("user_profile"),
                                      QStringLiteral(R"({"id":"demo","email":"ann@example.org","role":"user"})"));
        auto token = secrets->write(QStringLiteral("refresh_token"), QStringLiteral("bench"));
    }
    // Nothing listens there: the start is offline, as on a train.
    auto api = std::make_shared<ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:9/v1/")), secrets,
                                           std::make_shared<SystemClock>());
    MnemaraApp root({.api = api,
                     .database = std::make_shared<AppDatabase>(openDatabaseFile(databasePath)),
                     .preferences = std::make_shared<SettingsPreferences>(scratch.filePath("preferences.ini")),
                     .secureStore = secrets});
    if (!root.start())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
    bool framed = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
        if (framed)
            return;
        framed = true;
        std::printf("frame %lld\n", sinceMain.elapsed());
        std::fflush(stdout);
    });
    auto readyCheck = [&] {
        ProductState &product = root.product();
        const bool ready = !signedIn || (product.status()->dueCount() > 0 &&
                                         product.library()->decks()->rowCount() == deckCount);
        if (framed && ready) {
            std::printf("ready %lld %ld\n", sinceMain.elapsed(), residentKiB());
            std::fflush(stdout);
            application.quit();
        }
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, readyCheck);
    poll.start(5);
    return application.exec();
}

struct Start {
    double frameMs = 0, readyMs = 0, rssMiB = 0;
};

Start runChild(const QString &self, const QString &databasePath, bool signedIn)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("--child"), databasePath, signedIn ? "signed-in" : "signed-out"});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        qFatal("a start did not finish");
    Start start;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "frame")
            start.frameMs = words.value(1).toDouble();
        if (words.value(0) == "ready") {
            start.readyMs = words.value(1).toDouble();
            start.rssMiB = words.value(2).toDouble() / 1024.0;
        }
    }
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "signed-in", argc, argv);

    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.sqlite");
    const QString full = dir.filePath("account.sqlite");
    QElapsedTimer building;
    building.start();
    buildAccount(full);
    std::printf("start-up (%d starts each, median; account built in %.1f s)\n", starts, building.elapsed() / 1000.0);
    const struct {
        const char *name;
        QString path;
        bool signedIn;
    } cases[] = {{"sign-in screen, empty file", empty, false},
                 {"home shell, 100,000 cards in 50 decks", full, true}};
    for (const auto &c : cases) {
        std::vector<double> frame, ready, rss;
        for (int i = 0; i < starts; ++i) {
            const Start start = runChild(QCoreApplication::applicationFilePath(), c.path, c.signedIn);
            frame.push_back(start.frameMs);
            ready.push_back(start.readyMs);
            rss.push_back(start.rssMiB);
        }
        std::printf("  %-40s first frame %6.0f ms   ready %6.0f ms   resident %6.1f MiB\n", c.name, median(frame),
                    median(ready), median(rss));
    }
    return 0;
}
