// Figures of the application itself. Start-up: from launching the process to its first
// frame, and to a ready home shell (the due count and deck list read) for an account of
// 100,000 cards in 50 decks; the resident memory once ready. Each start is a new process
// (this program started again with --child); the figures are medians of five starts.
// The library, in one more start over 100,000 cards in 10 decks: opening a deck of 10,000
// cards in the deck detail (until a frame shows its first rows), scrolling that list one
// screen per frame, and a search in the search screen's view-model (from the search to
// its results model filled).
#include "api/api_client.h"
#include "app/mnemara_app.h"
#include "app/qml_plugins.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "db/store.h"
#include "l10n/localization_state.h"
#include "platform/clock.h"
#include "platform/process_secure_store.h"
#include "platform/settings_preferences.h"
#include "state/account_status.h"
#include "state/deck_library.h"
#include "state/deck_list_model.h"
#include "state/card_list_model.h"
#include "state/product_state.h"
#include "ui/controls/item_search.h"
#include "ui/controls/notice_host.h"
#include "ui/library/import_model.h"
#include "ui/library/search_model.h"

#include "cached_file.h"
#include "corpus.h"

#include <QCoro/QCoroTask>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <cstdio>

using namespace mnemara;

namespace {

const QString account = QStringLiteral("demo");
constexpr int cardCount = 100'000;
constexpr int deckCount = 50;
constexpr int libraryDeckCount = 10;
constexpr int starts = 5;

void buildAccount(const QString &path, int decks)
{
    Store store(openDatabaseFile(path), {});
    for (int i = 0; i < decks; ++i)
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
        cards.push_back(corpus.card(account, i, decks));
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

// Runs the event loop until `done` holds when a frame was shown, at most 30 s; the time
// it took in milliseconds.
double untilFrameShows(QQuickWindow *window, const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    double took = -1;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (took < 0 && done()) {
            took = double(timer.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    QObject::disconnect(connection);
    if (took < 0)
        qFatal("the window never showed what was waited for");
    return took;
}

// The library over 100,000 cards in 10 decks; prints "open MS" per deck opened, "scroll
// MS" per frame while scrolling, "search NAME MS" per search.
void measureLibrary(MnemaraApp &root, QQuickWindow *window)
{
    ProductState &product = root.product();
    window->resize(1280, 800);
    untilFrameShows(window, [&] {
        QQuickItem *pane = findItemByName(window->contentItem(), QStringLiteral("deckDetailPane"));
        return pane && pane->isVisible();
    });
    QQuickItem *list = nullptr;
    const auto rowsShown = [&] {
        QQuickItem *pane = findItemByName(window->contentItem(), QStringLiteral("deckDetailPane"));
        list = pane ? findItemByName(pane, QStringLiteral("cardList")) : nullptr;
        const auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
        return list && list->isVisible() && content && !content->childItems().isEmpty();
    };
    for (int i = 0; i < 5; ++i) {
        product.library()->clearDeckSelection();
        untilFrameShows(window, [&] { return !rowsShown(); });
        QElapsedTimer opening;
        opening.start();
        product.library()->selectDeckById(QStringLiteral("deck-%1").arg(i, 2, 10, QChar('0')));
        untilFrameShows(window, rowsShown);
        std::printf("open %.1f\n", double(opening.nsecsElapsed()) / 1e6);
        // The whole list read before the next deck (its query would hold the worker).
        untilFrameShows(window, [&] { return product.library()->selectedCards()->rowCount() == 10'000; });
    }
    // One screen further at every frame.
    for (int frame = 0; frame < 120; ++frame) {
        list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
        std::printf("scroll %.1f\n", untilFrameShows(window, [] { return true; }));
    }

    SearchModel search;
    search.setProduct(&product);
    const struct {
        const char *name;
        QString query;
        QStringList tags;
    } searches[] = {{"common-substring", "er", {}},
                    {"common-3+-letters", "ater", {}},
                    {"rare-substring", "zebrafish", {}},
                    {"one-tag", "", {"food"}},
                    {"text-and-tag", "water", {"a1"}}};
    for (const auto &s : searches) {
        for (int i = 0; i < 5; ++i) {
            search.clearAll();
            for (const QString &tag : s.tags)
                search.toggleTag(tag);
            QEventLoop loop;
            QObject::connect(&search, &SearchModel::answered, &loop, &QEventLoop::quit);
            QElapsedTimer searching;
            searching.start();
            if (s.tags.isEmpty()) {
                search.setQuery(s.query);
                search.submit();
            }
            loop.exec();
            if (!s.tags.isEmpty() && !s.query.isEmpty()) {
                searching.restart();
                search.setQuery(s.query);
                search.submit();
                loop.exec();
            }
            std::printf("search %s %.1f %d\n", s.name, double(searching.nsecsElapsed()) / 1e6,
                        search.results()->rowCount());
        }
    }
    std::fflush(stdout);
}

// A chatbot's document of `cards` basic cards in one new deck, laid out as chatbots write it.
QString importDocument(int cards)
{
    bench::Corpus corpus(7);
    QString document = QStringLiteral(
        "{\n  \"version\": 1,\n  \"deck\": { \"name\": \"Imported\", \"language\": \"es\", "
        "\"translation_language\": \"ru\" },\n  \"cards\": [");
    for (int i = 0; i < cards; ++i) {
        if (i > 0)
            document += u',';
        document += QStringLiteral("\n    {\n      \"type\": \"basic\",\n      \"fields\": { \"front\": \"%1 %2\", "
                                   "\"back\": \"%3\" },\n      \"tags\": [\"imported\"]\n    }")
                        .arg(corpus.phrase(2, 5))
                        .arg(i)
                        .arg(corpus.phrase(2, 5));
    }
    return document + QStringLiteral("\n  ]\n}\n");
}

// A document of 50,000 cards pasted into the import page and imported, the window
// asked for a frame after every frame (as under a moving pointer). Prints "import PHASE
// MS" for the paste (until a frame shows the text), the analysis (until the preview shows
// the plan) and the import (until the result), and "importframe MS" for every frame
// interval of the analysis and the import.
void measureImport(QQuickWindow *window)
{
    constexpr int importedCards = 50'000;
    const QString document = importDocument(importedCards);
    QQuickItem *shell = findItemByName(window->contentItem(), QStringLiteral("homeShell"));
    QMetaObject::invokeMethod(shell, "openImport");
    QQuickItem *page = nullptr, *source = nullptr;
    untilFrameShows(window, [&] {
        page = findItemByName(window->contentItem(), QStringLiteral("importPage"));
        source = page ? findItemByName(page, QStringLiteral("importSource")) : nullptr;
        return source && source->isVisible();
    });
    auto *importer = page->findChild<ImportModel *>();

    QElapsedTimer clock;
    clock.start();
    std::vector<double> swaps;
    bool recording = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (recording)
            swaps.push_back(double(clock.nsecsElapsed()) / 1e6);
        window->update();
    });
    const auto phase = [&](const char *name, const std::function<void()> &act, const std::function<bool()> &done) {
        QElapsedTimer took;
        took.start();
        act();
        untilFrameShows(window, done);
        std::printf("import %s %.1f\n", name, double(took.nsecsElapsed()) / 1e6);
    };
    phase("paste", [&] {
        QGuiApplication::clipboard()->setText(document);
        QMetaObject::invokeMethod(findItemByName(page, QStringLiteral("pasteButton")), "clicked");
    }, [] { return true; });
    recording = true;
    swaps.push_back(double(clock.nsecsElapsed()) / 1e6);
    phase("analysis", [] {}, [&] { return importer->preview() == ImportModel::Preview::Plan && !importer->analysing(); });
    phase("import", [&] { importer->importNow(); }, [&] { return importer->finished(); });
    recording = false;
    QObject::disconnect(connection);
    for (std::size_t i = 1; i < swaps.size(); ++i)
        std::printf("importframe %.1f\n", swaps[i] - swaps[i - 1]);
    if (importer->createdCount() != importedCards)
        qFatal("the import created %d cards", importer->createdCount());
    std::fflush(stdout);
}

// One start: prints "frame MS", then "ready MS RSS_KIB" (times since main began); in the
// library mode, the library's figures after that.
int child(const QString &databasePath, const QByteArray &mode, int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir scratch;
    auto secrets = std::make_shared<ProcessSecureStore>();
    const bool signedIn = mode != "signed-out";
    const int decks = mode == "library" || mode == "import" ? libraryDeckCount : deckCount;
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
                                         product.library()->decks()->rowCount() == decks);
        if (framed && ready) {
            std::printf("ready %lld %ld\n", sinceMain.elapsed(), residentKiB());
            std::fflush(stdout);
            if (mode == "library")
                measureLibrary(root, window);
            if (mode == "import")
                measureImport(window);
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
    // The library mode's figures by name ("open", "scroll", "search NAME").
    std::map<QByteArray, std::vector<double>> library;
};

Start runChild(const QString &self, const QString &databasePath, const char *mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("--child"), databasePath, QString::fromLatin1(mode)});
    if (!process.waitForFinished(300'000) || process.exitCode() != 0)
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
        if (words.value(0) == "open" || words.value(0) == "scroll" || words.value(0) == "importframe")
            start.library[words.value(0)].push_back(words.value(1).toDouble());
        if (words.value(0) == "search" || words.value(0) == "import")
            start.library[words.value(0) + ' ' + words.value(1)].push_back(words.value(2).toDouble());
    }
    return start;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]), argc, argv);

    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    // Each start works on a copy: the kept files stay as they were built.
    const auto copyOf = [&](const QString &kept, const QString &name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        QFile::copy(kept, path);
        return path;
    };
    const QString empty = dir.filePath("empty.sqlite");
    const QString full = copyOf(bench::cachedFile(QStringLiteral("start-100000-cards-50-decks"),
                                                  [](const QString &path) { buildAccount(path, deckCount); }),
                                "account.sqlite");
    const QString libraryKept = bench::cachedFile(QStringLiteral("start-100000-cards-10-decks"),
                                                  [](const QString &path) { buildAccount(path, libraryDeckCount); });
    const QString library = copyOf(libraryKept, "library.sqlite");
    std::printf("start-up (%d starts each, median)\n", starts);
    const struct {
        const char *name;
        QString path;
        const char *mode;
    } cases[] = {{"sign-in screen, empty file", empty, "signed-out"},
                 {"home shell, 100,000 cards in 50 decks", full, "signed-in"}};
    for (const auto &c : cases) {
        std::vector<double> frame, ready, rss;
        for (int i = 0; i < starts; ++i) {
            const Start start = runChild(QCoreApplication::applicationFilePath(), c.path, c.mode);
            frame.push_back(start.frameMs);
            ready.push_back(start.readyMs);
            rss.push_back(start.rssMiB);
        }
        std::printf("  %-40s first frame %6.0f ms   ready %6.0f ms   resident %6.1f MiB\n", c.name, median(frame),
                    median(ready), median(rss));
    }

    const Start measured = runChild(QCoreApplication::applicationFilePath(), library, "library");
    const auto &figures = measured.library;
    std::printf("library (100,000 cards in 10 decks; medians)\n");
    std::printf("  %-40s %6.1f ms (goal 100 ms; the first, cold: %.1f ms)\n", "open a deck of 10,000 cards",
                median(figures.at("open")), figures.at("open").front());
    const std::vector<double> &frames = figures.at("scroll");
    std::printf("  %-40s %6.1f ms a frame, slowest %.1f ms (%zu frames)\n", "scroll one screen a frame",
                median(frames), *std::max_element(frames.begin(), frames.end()), frames.size());
    for (const auto &[name, values] : figures)
        if (name.startsWith("search "))
            std::printf("  %-40s %6.1f ms (goal 50 ms)\n", name.constData(), median(values));

    // The import adds a deck: into a copy, so the library stays as built.
    const QString importTarget = copyOf(libraryKept, "import.sqlite");
    const auto importing = runChild(QCoreApplication::applicationFilePath(), importTarget, "import").library;
    std::printf("import of 50,000 cards into 100,000 (one run)\n");
    for (const char *phase : {"paste", "analysis", "import"})
        std::printf("  %-40s %6.0f ms\n", phase, importing.at(QByteArray("import ") + phase).front());
    const std::vector<double> &importFrames = importing.at("importframe");
    std::printf("  %-40s %6.1f ms a frame, 95th percentile %.1f ms, slowest %.1f ms (%zu frames)\n",
                "frames while analysing and importing", median(importFrames), percentile(importFrames, 0.95),
                *std::max_element(importFrames.begin(), importFrames.end()), importFrames.size());
    return 0;
}
