// Synchronisation figures against the account server running in this process, for an
// account of --cards N cards (50,000 unless told):
//   - the first sync of a fresh device into the account (pages of 200), beside a bare HTTP
//     client fetching the same pages (the server's share), and the memory it took;
//   - that device pushing 10,000 new cards' operations into the account (operations/s);
//   - the first pull of the account's review history, ten reviews a card, written
//     straight into the server's file (pages of 1,000).
#include "domain/json_import.h"
#include "sqlite/statement_helpers.h"
#include "sync/sync_controller.h"

#include "cached_file.h"
#include "corpus.h"
#include "figures.h"
#include "process_memory.h"
#include "sync_device.h"
#include "sqlite_server_store.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

using namespace mnemara;

namespace {

const QString email = QStringLiteral("bench@example.org");

ImportBundle bundleOf(bench::Corpus &corpus, int cards)
{
    ImportBundle bundle;
    bundle.deck.name = QStringLiteral("Bench deck");
    for (int i = 0; i < cards; ++i) {
        ImportCardSpec card{QStringLiteral("basic"), {}, {}};
        card.fields.set(QStringLiteral("front"), corpus.phrase(1, 4) + QStringLiteral(" %1").arg(i));
        card.fields.set(QStringLiteral("back"), corpus.phrase(1, 6));
        card.tags = {QStringLiteral("bench")};
        bundle.cards.append(card);
    }
    return bundle;
}

// Cards pushed straight to the server in large requests, as another device would have.
void seedServer(test::TestServer &server, const QString &token, const QString &deckId, int from, int count)
{
    bench::Corpus corpus(7);
    constexpr int batch = 500;
    for (int start = from; start < from + count; start += batch) {
        Json ops = Json::array();
        for (int i = start; i < std::min(start + batch, from + count); ++i) {
            ops.push_back(Json{{"operation_id", "seed-" + std::to_string(i)},
                               {"device_id", "seeder"},
                               {"client_sequence", i + 1},
                               {"dependencies", Json::array()},
                               {"entity_type", "card"},
                               {"entity_id", "seed-card-" + std::to_string(i)},
                               {"action", "upsert"},
                               {"base_version", 0},
                               {"card", {{"deck_id", toStd(deckId)},
                                         {"card_type", "basic"},
                                         {"fields", {{"front", toStd(corpus.phrase(1, 4))}, {"back", toStd(corpus.phrase(1, 6))}}},
                                         {"tags", Json::array({"seed"})}}}});
        }
        const auto reply = server.post("sync/push", Json{{"ops", ops}}, token);
        if (reply.status != 200)
            qFatal("seeding answered %d", reply.status);
    }
}

// The seeder's deck and `accountSize` cards in it, pushed as another device would have.
void seedAccount(test::TestServer &server, int accountSize)
{
    const auto seeder = server.signIn(email, QStringLiteral("seeder"));
    const auto deckReply = server.post(
        "sync/push",
        Json{{"ops", Json::array({Json{{"operation_id", "seed-deck"}, {"device_id", "seeder"}, {"client_sequence", 0},
                                       {"dependencies", Json::array()}, {"entity_type", "deck"},
                                       {"entity_id", "seed-deck"}, {"action", "upsert"}, {"base_version", 0},
                                       {"deck", {{"name", "Seeded"}}}}})}},
        seeder.accessToken);
    if (deckReply.status != 200)
        qFatal("seeding the deck answered %d", deckReply.status);
    seedServer(server, seeder.accessToken, QStringLiteral("seed-deck"), 0, accountSize);
}

// The server's data file (the server is stopped while it is read or replaced).
QString serverFile(const test::TestServer &server)
{
    const QStringList files = QDir(server.dataDir()).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
    if (files.isEmpty())
        qFatal("no server data file in %s", qPrintable(server.dataDir()));
    return QDir(server.dataDir()).filePath(files.front());
}

} // namespace

int main(int argc, char *argv[])
{
    const int accountSize = bench::takeCardsArgument(argc, argv, 50'000);
    QCoreApplication app(argc, argv);
    constexpr int pushed = 10'000;
    const auto figure = [accountSize](const char *name, double value, const char *unit) {
        bench::recordFigure(accountSize, QString::fromUtf8(name), value, unit);
    };

    test::TestServer server;
    // Seeding a large account through the server takes minutes (a million cards: 4-5): the
    // seeded data file is kept between runs and put in place while the server is stopped.
    QElapsedTimer timer;
    timer.start();
    const QString seeded = bench::cachedFile(
        QStringLiteral("server-account-%1-cards-server-schema%2").arg(accountSize).arg(server::SqliteServerStore::schemaVersion()),
        [&](const QString &path) {
            seedAccount(server, accountSize);
            std::printf("seed: %d cards pushed to the server in requests of 500: %.2f s (%.0f operations/s)\n",
                        accountSize, timer.elapsed() / 1000.0, accountSize / (timer.elapsed() / 1000.0));
            server.restart([&] {
                if (!QFile::copy(serverFile(server), path))
                    qFatal("could not keep the seeded server file");
            });
        });
    server.restart([&] {
        const QString file = serverFile(server);
        for (const QString &stale : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            QFile::remove(stale);
        if (!QFile::copy(seeded, file))
            qFatal("could not copy %s", qPrintable(seeded));
        ::sync();  // the copy's writing out must not overlap the timed sync
    });
    const auto seeder = server.signIn(email, QStringLiteral("seeder"));

    test::SyncDevice b(QUrl(server.baseUrl()), QStringLiteral("device-b"), server.now());
    b.signIn(email, [&] { return b.api->requestCode(email); }, [&] { return server.lastCode(email); });
    const QString account = b.account;
    const long residentBefore = bench::statusKiB("VmRSS:");
    bench::resetPeakMemory();
    timer.restart();
    b.sync(3'600'000);  // a million cards take minutes
    const double firstSync = timer.elapsed() / 1000.0;
    const double peakGrowthMiB = double(bench::statusKiB("VmHWM:") - residentBefore) / 1024.0;
    const std::size_t cards = b.store.run([account](Store &s) { return s.cardCountsByDeck(account).value("seed-deck"); });

    // The same pages fetched by a bare HTTP client: the server's share.
    timer.restart();
    int pages = 0;
    std::string cursor;
    for (;;) {
        const auto page = server.get("sync/pull?limit=200" + (cursor.empty() ? "" : "&cursor=" + cursor),
                                     seeder.accessToken);
        ++pages;
        cursor = page.json["next_cursor"].get<std::string>();
        if (!page.json["has_more"].get<bool>())
            break;
    }
    const double serverOnly = timer.elapsed() / 1000.0;
    std::printf("first sync: %zu cards, %d pages of up to 200 in %.2f s: %.1f pages/s; the peak memory grew %.1f MiB\n",
                cards, pages, firstSync, pages / firstSync, peakGrowthMiB);
    // The engine asks for the next page while it stores the last, so the two overlap: the
    // server's share is what the same pages cost a bare client, the rest is the client's.
    std::printf("first sync: waiting on the server (the same pages fetched alone) %.2f s (%.0f %%), "
                "client decoding and store %.2f s (%.0f %%)\n",
                serverOnly, 100.0 * serverOnly / firstSync, firstSync - serverOnly,
                100.0 * (firstSync - serverOnly) / firstSync);
    std::printf("first sync: %.2f x the bare client's fetch of the same pages\n", firstSync / serverOnly);
    figure("first sync (cards)", firstSync * 1000.0, "ms");
    figure("first sync: bare fetch of the same pages", serverOnly * 1000.0, "ms");
    figure("first sync: times the bare fetch", firstSync / serverOnly, "x");
    figure("first sync: peak memory growth", peakGrowthMiB, "MiB");

    bench::Corpus corpus;
    test::await(b.repository->applyImport(account, bundleOf(corpus, pushed)), 600'000);
    std::printf("push: %lld pending operations on device B\n", static_cast<long long>(b.openOutbox()));
    // One request to the same controller the app uses: a run the pass limit cut short
    // is followed by the next without anyone asking again.
    timer.restart();
    int runs = 0;
    SyncController controller(
        [&]() -> QCoro::Task<bool> {
            ++runs;
            auto run = b.engine->sync(account);
            co_return co_await run == SyncEngine::RunEnd::moreToSend;
        },
        {}, [](std::exception_ptr) { qFatal("a push run failed"); }, {});
    controller.schedule();
    while (controller.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double pushSeconds = timer.elapsed() / 1000.0;
    if (b.openOutbox() != 0)
        qFatal("%lld operations were left in the outbox", static_cast<long long>(b.openOutbox()));
    std::printf("push: %d operations in %.2f s over %d runs after one request: %.0f operations/s\n", pushed + 1,
                pushSeconds, runs, (pushed + 1) / pushSeconds);
    figure("push of 10,000 operations", (pushed + 1) / pushSeconds, "ops/s");

    // The review history: written straight into the server's data file while it is stopped,
    // as years of reviews from other devices would have left it, then pulled by device B.
    const qint64 reviewCount = qint64(accountSize) * bench::reviewsPerCard;
    timer.restart();
    server.restart([&] {
        sqlite3 *db = nullptr;
        sqlite3_open(qPrintable(serverFile(server)), &db);
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(reviewCount) +
            ") INSERT INTO reviews (user_id, operation_id, card_id, device_id, rating, card_version, reviewed_at, "
            "received_at, deck_id, elapsed_days, previous_interval, algorithm, seq) SELECT '" + account.toStdString() +
            "', 'history-' || i, 'seed-card-' || (i % " + std::to_string(accountSize) + "), 'old-device', 1 + i % 4, 1, "
            "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-01', '+' || (i * 3) || ' seconds'), "
            "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-01', '+' || (i * 3) || ' seconds'), 'seed-deck', "
            "1.0 + i % 30, 1.0 + i % 30, 'fsrs', 1000000000 + i FROM n";
        char *error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("seeding the reviews failed: %s", error);
        sqlite3_close(db);
    });
    std::printf("seed: %lld reviews written into the server's file in %.2f s\n", static_cast<long long>(reviewCount),
                timer.elapsed() / 1000.0);
    timer.restart();
    b.sync(3'600'000);  // a million cards take minutes
    const double historySeconds = timer.elapsed() / 1000.0;
    const qint64 stored = b.store.run([account](Store &s) {
        Statement &count = s.db().prepare("SELECT COUNT(*) FROM review_log WHERE account_id = ?");
        count.bindAll(account);
        return qint64(sql::integerOrZero(count));
    });
    std::printf("review history: %lld reviews in pages of %d in %.2f s: %.0f reviews/s\n",
                static_cast<long long>(stored), SyncEngine::reviewLogPageSize, historySeconds,
                double(stored) / historySeconds);
    figure("first pull of the review history (10 a card)", historySeconds * 1000.0, "ms");
    return cards == std::size_t(accountSize) && stored == reviewCount ? 0 : 1;
}
