// Figures of the application itself on an account of --cards N cards (100,000 unless
// told; the store benchmark's kept account, ten reviews a card). Start-up: from launching
// the process to its first frame, and to a ready home shell (the due count and deck list
// read); the resident memory once ready and once a review session shows its first card.
// Each start is a new process (this program started again with --child); the figures are
// medians of five starts. The library, in one more start: opening the deck of 10,000 cards
// (and of 100,000, in an account of a million) in the deck detail until a frame shows its
// first rows, scrolling the larger one screen per frame, and each search in the search
// screen's view-model (from the search to its results model filled). Then a document of
// 50,000 cards pasted into the import page and imported, with every frame's interval.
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

#include "bench_account.h"
#include "figures.h"
#include "process_memory.h"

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

const QString &account = bench::benchAccount;
constexpr int starts = 5;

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

// The library; prints "open DECK MS" per deck opened (five times each), "scroll MS" per
// frame while scrolling the last deck opened, "search NAME MS" per search.
void measureLibrary(MnemaraApp &root, QQuickWindow *window, int cards)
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
        // Rows kept for reuse stay children of the content, hidden.
        return list && list->isVisible() && content &&
               std::ranges::any_of(content->childItems(), [](const QQuickItem *row) { return row->isVisible(); });
    };
    std::vector<std::pair<int, int>> opened{{0, bench::smallDeckCards}};
    if (bench::hasLargeDeck(cards))
        opened.push_back({1, bench::largeDeckCards});
    for (const auto &[deck, size] : opened) {
        for (int i = 0; i < 5; ++i) {
            product.library()->clearDeckSelection();
            untilFrameShows(window, [&] { return !rowsShown(); });
            QElapsedTimer opening;
            opening.start();
            product.library()->selectDeckById(bench::Corpus::deckName(deck));
            untilFrameShows(window, rowsShown);
            std::printf("open %d %.1f\n", size, double(opening.nsecsElapsed()) / 1e6);
            // The whole list read before the next deck (its query would hold the worker).
            untilFrameShows(window, [&, size = size] { return product.library()->selectedCards()->rowCount() == size; });
        }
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
            // A search the worker finishes before the model awaits it is answered inside
            // submit(), before any loop runs: the answers are counted, not only waited for.
            int answers = 0;
            QEventLoop loop;
            QObject::connect(&search, &SearchModel::answered, &loop, [&] {
                ++answers;
                loop.quit();
            });
            QObject::connect(&search, &SearchModel::searchFailed, &loop, [&] { qFatal("the search %s failed", s.name); });
            QTimer::singleShot(30'000, &loop, [&] { qFatal("the search %s was never answered", s.name); });
            const auto untilAnswers = [&](int count) {
                if (answers < count)
                    loop.exec();
            };
            QElapsedTimer searching;
            searching.start();
            if (s.tags.isEmpty()) {
                search.setQuery(s.query);
                search.submit();
            }
            untilAnswers(1);
            if (!s.tags.isEmpty() && !s.query.isEmpty()) {
                searching.restart();
                search.setQuery(s.query);
                search.submit();
                untilAnswers(2);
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

// One start, signed in: prints "frame MS", then "ready MS RSS_KIB" (times since main
// began); in the signed-in mode "session RSS_KIB" once a review session shows its first
// card, in the library and import modes their figures after that.
int child(const QString &databasePath, const QByteArray &mode, int cards, int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QTemporaryDir scratch;
    auto secrets = std::make_shared<ProcessSecureStore>();
    auto profile = secrets->write(QStringLiteral("user_profile"),
                                  QStringLiteral(R"({"id":"%1","email":"ann@example.org","role":"user"})").arg(account));
    auto token = secrets->write(QStringLiteral("refresh_token"), QStringLiteral("bench"));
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
    bool ready = false;
    auto readyCheck = [&] {
        ProductState &product = root.product();
        if (!ready && framed && product.status()->dueCount() > 0 &&
            product.library()->decks()->rowCount() == bench::layoutDecks) {
            ready = true;
            std::printf("ready %lld %ld\n", sinceMain.elapsed(), bench::statusKiB("VmRSS:"));
            std::fflush(stdout);
            if (mode == "signed-in") {
                product.session()->startFor(QString());
                return;  // polled on until the first card shows
            }
            if (mode == "library")
                measureLibrary(root, window, cards);
            if (mode == "import")
                measureImport(window);
            application.quit();
        }
        if (ready && mode == "signed-in" && product.session()->hasCurrentCard()) {
            untilFrameShows(window, [] { return true; });
            std::printf("session %ld\n", bench::statusKiB("VmRSS:"));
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
    double frameMs = 0, readyMs = 0, rssMiB = 0, sessionMiB = 0;
    // The library and import modes' figures by name ("open 10000", "scroll", "search NAME",
    // "import PHASE", "importframe").
    std::map<QByteArray, std::vector<double>> library;
};

Start runChild(const QString &self, const QString &databasePath, const char *mode, int cards)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(self, {QStringLiteral("--child"), databasePath, QString::fromLatin1(mode), QString::number(cards)});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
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
        if (words.value(0) == "session")
            start.sessionMiB = words.value(1).toDouble() / 1024.0;
        if (words.value(0) == "scroll" || words.value(0) == "importframe")
            start.library[words.value(0)].push_back(words.value(1).toDouble());
        if (words.value(0) == "search" || words.value(0) == "import" || words.value(0) == "open")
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
    if (argc >= 5 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]), std::atoi(argv[4]), argc, argv);

    const int cards = bench::takeCardsArgument(argc, argv, 100'000);
    QCoreApplication application(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const auto figure = [cards](const char *name, double value, const char *unit) {
        bench::recordFigure(cards, QString::fromUtf8(name), value, unit);
    };
    QTemporaryDir dir;
    const QString kept = bench::benchAccountFile(cards);
    // Each start works on a copy: the kept file stays as it was built.
    const auto copy = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy(kept, path))
            qFatal("could not copy the account");
        return path;
    };
    std::printf("start-up, %d cards (%d starts each, median)\n", cards, starts);
    std::vector<double> frame, ready, rss, session;
    for (int i = 0; i < starts; ++i) {
        const Start start = runChild(self, copy("account.sqlite"), "signed-in", cards);
        frame.push_back(start.frameMs);
        ready.push_back(start.readyMs);
        rss.push_back(start.rssMiB);
        session.push_back(start.sessionMiB);
    }
    std::printf("  home shell: first frame %.0f ms, ready %.0f ms, resident %.1f MiB, %.1f MiB once a review "
                "session shows its first card\n",
                median(frame), median(ready), median(rss), median(session));
    figure("app start: first frame", median(frame), "ms");
    figure("app start: ready home shell", median(ready), "ms");
    figure("resident memory, a review session started", median(session), "MiB");

    const Start measured = runChild(self, copy("library.sqlite"), "library", cards);
    const auto &figures = measured.library;
    std::printf("library (medians)\n");
    for (const int size : {bench::smallDeckCards, bench::largeDeckCards}) {
        const auto opened = figures.find("open " + QByteArray::number(size));
        if (opened == figures.end())
            continue;
        const QString name = QStringLiteral("open a deck of %1: first rows shown").arg(QLocale(QLocale::English).toString(size));
        std::printf("  %-50s %6.1f ms (the first, cold: %.1f ms)\n", qPrintable(name), median(opened->second),
                    opened->second.front());
        bench::recordFigure(cards, name, median(opened->second), "ms");
    }
    const std::vector<double> &frames = figures.at("scroll");
    std::printf("  %-50s %6.1f ms a frame, 95th percentile %.1f ms, slowest %.1f ms (%zu frames)\n",
                "scroll the largest deck one screen a frame", median(frames), percentile(frames, 0.95),
                *std::max_element(frames.begin(), frames.end()), frames.size());
    figure("scroll the largest deck: frame, 95th percentile", percentile(frames, 0.95), "ms");
    for (const auto &[name, values] : figures)
        if (name.startsWith("search ")) {
            std::printf("  %-50s %6.1f ms\n", name.constData(), median(values));
            bench::recordFigure(cards, QStringLiteral("search screen: ") + QString::fromUtf8(name.mid(7)), median(values), "ms");
        }

    const auto importing = runChild(self, copy("import.sqlite"), "import", cards).library;
    std::printf("import of 50,000 cards through the import page (one run)\n");
    for (const char *phase : {"paste", "analysis", "import"})
        std::printf("  %-50s %6.0f ms\n", phase, importing.at(QByteArray("import ") + phase).front());
    const std::vector<double> &importFrames = importing.at("importframe");
    std::printf("  %-50s %6.1f ms a frame, 95th percentile %.1f ms, slowest %.1f ms (%zu frames)\n",
                "frames while analysing and importing", median(importFrames), percentile(importFrames, 0.95),
                *std::max_element(importFrames.begin(), importFrames.end()), importFrames.size());
    figure("import page, 50,000 cards: whole import", importing.at("import import").front(), "ms");
    figure("import page, 50,000 cards: frame, 95th percentile", percentile(importFrames, 0.95), "ms");
    return 0;
}
