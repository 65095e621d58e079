// Synchronisation figures against the account server running in this process:
//   - pushing 10,000 pending operations from a device (operations per second);
//   - the first sync of a fresh device into an account of 50,000 cards (pages of 200),
//     with the share of the time spent in the client's store versus waiting on the server;
//   - the first pull of an account's review history of 1,000,000 reviews (pages of 1,000).
// The server-only time is measured by fetching the same pages with a bare HTTP client.
#include "domain/json_import.h"
#include "sync/sync_controller.h"

#include "corpus.h"
#include "sync_device.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <sqlite3.h>

#include <cstdio>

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
                               {"client_sequence", i},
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // MNEMARA_BENCH_PUSH and MNEMARA_BENCH_CARDS shrink the run (for profiling).
    const int pushed = qEnvironmentVariableIsSet("MNEMARA_BENCH_PUSH") ? qEnvironmentVariableIntValue("MNEMARA_BENCH_PUSH") : 10'000;
    const int accountSize =
        qEnvironmentVariableIsSet("MNEMARA_BENCH_CARDS") ? qEnvironmentVariableIntValue("MNEMARA_BENCH_CARDS") : 50'000;

    test::TestServer server;
    test::SyncDevice a(QUrl(server.baseUrl()), QStringLiteral("device-a"), server.now());
    a.signIn(email, [&] { return a.api->requestCode(email); }, [&] { return server.lastCode(email); });
    const QString account = a.account;

    bench::Corpus corpus;
    const auto outcome = test::await(a.repository->applyImport(account, bundleOf(corpus, pushed)), 600'000);
    std::printf("push: %lld pending operations on device A\n", static_cast<long long>(a.openOutbox()));
    // One request to the same controller the app uses: a run the pass limit cut short
    // is followed by the next without anyone asking again.
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    SyncController controller(
        [&]() -> QCoro::Task<bool> {
            ++runs;
            auto run = a.engine->sync(account);
            co_return co_await run == SyncEngine::RunEnd::moreToSend;
        },
        {}, [](std::exception_ptr) { qFatal("a push run failed"); }, {});
    controller.schedule();
    while (controller.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double pushSeconds = timer.elapsed() / 1000.0;
    if (a.openOutbox() != 0)
        qFatal("%lld operations were left in the outbox", static_cast<long long>(a.openOutbox()));
    std::printf("push: %d operations in %.2f s over %d runs after one request: %.0f operations/s (goal >= 2000)\n",
                pushed + 1, pushSeconds, runs, (pushed + 1) / pushSeconds);

    const auto seeder = server.signIn(email, QStringLiteral("seeder"));
    timer.restart();
    seedServer(server, seeder.accessToken, outcome.deckId, pushed, accountSize - pushed);
    std::printf("seed: %d more cards pushed to the server in requests of 500: %.2f s (%.0f operations/s)\n",
                accountSize - pushed, timer.elapsed() / 1000.0, (accountSize - pushed) / (timer.elapsed() / 1000.0));

    test::SyncDevice b(QUrl(server.baseUrl()), QStringLiteral("device-b"), server.now());
    b.signIn(email, [&] { return b.api->requestCode(email); }, [&] { return server.lastCode(email); });
    timer.restart();
    b.sync();
    const double firstSync = timer.elapsed() / 1000.0;
    const std::size_t cards = b.cards().size();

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
    std::printf("first sync: %zu cards, %d pages of up to 200 in %.2f s (goal < 10 s): %.1f pages/s\n", cards,
                pages, firstSync, pages / firstSync);
    // The engine asks for the next page while it stores the last, so the two overlap: the
    // server's share is what the same pages cost a bare client, the rest is the client's.
    std::printf("first sync: waiting on the server (the same pages fetched alone) %.2f s (%.0f %%), "
                "client decoding and store %.2f s (%.0f %%)\n",
                serverOnly, 100.0 * serverOnly / firstSync, firstSync - serverOnly,
                100.0 * (firstSync - serverOnly) / firstSync);
    std::printf("first sync: %.1f x the bare client's fetch of the same pages (goal <= 2 x, and <= 4 s)\n",
                firstSync / serverOnly);

    // The review history: written straight into the server's data file while it is stopped,
    // as years of reviews from other devices would have left it, then pulled by device B.
    const int reviewCount =
        qEnvironmentVariableIsSet("MNEMARA_BENCH_REVIEWS") ? qEnvironmentVariableIntValue("MNEMARA_BENCH_REVIEWS") : 1'000'000;
    timer.restart();
    server.restart([&] {
        const QStringList files = QDir(server.dataDir()).entryList({QStringLiteral("*.sqlite")}, QDir::Files);
        if (files.isEmpty())
            qFatal("no server data file in %s", qPrintable(server.dataDir()));
        sqlite3 *db = nullptr;
        sqlite3_open(qPrintable(QDir(server.dataDir()).filePath(files.front())), &db);
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(reviewCount) +
            ") INSERT INTO reviews (user_id, operation_id, card_id, device_id, rating, card_version, reviewed_at, "
            "received_at, deck_id, elapsed_days, previous_interval, algorithm, seq) SELECT '" + account.toStdString() +
            "', 'history-' || i, 'seed-card-' || (i % 40000 + 10000), 'old-device', 1 + i % 4, 1, "
            "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-01', '+' || (i * 31) || ' seconds'), "
            "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-01', '+' || (i * 31) || ' seconds'), '" + toStd(outcome.deckId) +
            "', 1.0 + i % 30, 1.0 + i % 30, 'fsrs', 1000000000 + i FROM n";
        char *error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("seeding the reviews failed: %s", error);
        sqlite3_close(db);
    });
    std::printf("seed: %d reviews written into the server's file in %.2f s\n", reviewCount, timer.elapsed() / 1000.0);
    timer.restart();
    b.sync();
    const double historySeconds = timer.elapsed() / 1000.0;
    const std::size_t stored = b.store.run([account](Store &s) { return s.reviewLog(account).size(); });
    std::printf("review history: %zu reviews in pages of %d in %.2f s: %.0f reviews/s\n", stored,
                SyncEngine::reviewLogPageSize, historySeconds, double(stored) / historySeconds);
    return cards == std::size_t(accountSize) && stored == std::size_t(reviewCount) ? 0 : 1;
}
