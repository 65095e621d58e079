// Two devices make random edits, deletes and reviews, and undo some of their reviews, while
// syncing through a link that drops, delays, fails and repeats requests. Once the faults
// stop and both devices sync to quiescence, nothing may be lost: every review not undone is
// on the server exactly once, every undone one nowhere, and both stores hold what the
// server holds.
//
// MNEMARA_SOAK_OPS (default 160) and MNEMARA_SOAK_SEED choose the size and the draw; the
// seed is printed so a failure can be repeated.

#include "copy_database.h"
#include "faulty_link.h"
#include "sync_views.h"

#include <QElapsedTimer>
#include <QTest>

using namespace mnemara;
using test::await;
using test::SyncDevice;

namespace {

const QString email = QStringLiteral("soak@example.org");

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// A sync through the faulty link may fail; the next one carries on. The failure, if any.
std::optional<QString> syncFailure(SyncDevice &device)
{
    try {
        device.sync();
        return std::nullopt;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

struct ReviewCounts {
    int accepted = 0;
    int rejected = 0;
    int open = 0;
    int conflict = 0;
};

ReviewCounts reviews(SyncDevice &device)
{
    const QString account = device.account;
    return device.store.run([account](Store &s) {
        ReviewCounts counts;
        auto &statement = s.db().prepare("SELECT status FROM review_ops WHERE account_id = ?");
        statement.bindAll(account);
        while (statement.step()) {
            const QString status = statement.text(0);
            if (status == QLatin1String("accepted"))
                ++counts.accepted;
            else if (status == QLatin1String("rejected"))
                ++counts.rejected;
            else if (status == QLatin1String("conflict"))
                ++counts.conflict;
            else
                ++counts.open;
        }
        statement.reset();
        return counts;
    });
}

std::vector<OutboxRow> outbox(SyncDevice &device)
{
    const QString account = device.account;
    return device.store.run([account](Store &s) {
        std::vector<OutboxRow> rows = s.pendingOutbox(account);
        for (OutboxRow &row : s.rejectedOutbox(account))
            rows.push_back(std::move(row));
        return rows;
    });
}

} // namespace

class SyncSoakTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingIsLostThroughAFaultyLink()
    {
        const int operations = environmentNumber("MNEMARA_SOAK_OPS", 160);
        const quint32 seed = quint32(environmentNumber("MNEMARA_SOAK_SEED", 20261215));
        qInfo("soak: %d operations, seed %u", operations, seed);
        QRandomGenerator random(seed);
        QElapsedTimer elapsed;
        elapsed.start();

        test::TestServer server([](server::ServerOptions &options) { options.adminEmail = email; });
        test::FaultyLink link(QUrl(server.baseUrl()), seed, 1'200);
        const std::chrono::milliseconds timeout{800};
        SyncDevice a(link.baseUrl(), QStringLiteral("device-a"), server.now(), timeout);
        SyncDevice b(link.baseUrl(), QStringLiteral("device-b"), server.now(), timeout);
        for (SyncDevice *device : {&a, &b})
            device->signIn(email, [&] { return device->api->requestCode(email); }, [&] { return server.lastCode(email); });
        const QString account = a.account;
        link.setFaultRate(0.3);

        int syncs = 0, failedSyncs = 0, madeReviews = 0, undoneReviews = 0, failedUndos = 0;
        // Each device's ratings there are to undo, newest last: the review and the card's due
        // before it.
        QHash<SyncDevice *, std::vector<std::pair<QString, QString>>> undoable;
        for (int step = 0; step < operations; ++step) {
            SyncDevice &device = random.bounded(2) ? a : b;
            device.clock->advanceSeconds(60);
            const auto decks = device.decks();
            const auto cards = device.cards();
            const int roll = random.bounded(100);
            try {
                if (decks.empty() || roll < 5) {
                    await(device.repository->createDeck(account, QStringLiteral("Deck %1").arg(step), "", "", ""));
                } else if (roll < 10) {
                    const DeckRow &deck = decks[random.bounded(int(decks.size()))];
                    await(device.repository->updateDeck(account, deck, QStringLiteral("Renamed %1").arg(step), "", "", "", ""));
                } else if (roll < 12) {
                    await(device.repository->deleteDeck(account, decks[random.bounded(int(decks.size()))]));
                } else if (cards.empty() || roll < 45) {
                    CardFields fields;
                    fields.set("front", QStringLiteral("front %1").arg(step));
                    fields.set("back", QStringLiteral("back %1").arg(step));
                    await(device.repository->saveCard(account, decks[random.bounded(int(decks.size()))].id, std::nullopt,
                                                      fields, {}, "basic"));
                } else if (roll < 65) {
                    const CardRow &card = cards[random.bounded(int(cards.size()))];
                    CardFields fields = decodeFields(card.fieldsJson);
                    fields.set("back", QStringLiteral("edited %1").arg(step));
                    await(device.repository->saveCard(account, card.deckId, card, fields, {}, card.cardType));
                } else if (roll < 72) {
                    await(device.repository->deleteCard(account, cards[random.bounded(int(cards.size()))]));
                } else if (roll < 80 && !undoable[&device].empty()) {
                    // Undo, maybe through the server; one whose answer is lost is tried again later.
                    const auto [review, earlierDue] = undoable[&device].back();
                    try {
                        const auto outcome = await(device.engine->undoReview(account, review, earlierDue));
                        undoable[&device].pop_back();
                        undoneReviews += outcome == SyncEngine::ReviewUndo::undone ? 1 : 0;
                    } catch (const ServerCallFailure &) {
                        ++failedUndos;
                    }
                } else {
                    const CardRow &card = cards[random.bounded(int(cards.size()))];
                    const auto review = await(device.repository->recordReview(account, card, 1 + random.bounded(4)));
                    if (review)
                        undoable[&device].emplace_back(review->operationId, review->earlierDue);
                    ++madeReviews;
                }
            } catch (const std::exception &error) {
                QFAIL(qPrintable(QStringLiteral("seed %1 step %2: local change failed: %3").arg(seed).arg(step).arg(error.what())));
            }
            if (random.bounded(4) == 0) {
                ++syncs;
                failedSyncs += syncFailure(device) ? 1 : 0;
            }
        }

        // Faults off: sync both devices until nothing is left to send and a full round
        // brings nothing new.
        link.setFaultRate(0);
        int rounds = 0;
        for (; rounds < 20; ++rounds) {
            for (SyncDevice *device : {&a, &b})
                if (const auto failure = syncFailure(*device))
                    QFAIL(qPrintable(QStringLiteral("seed %1: a sync without faults failed: %2").arg(seed).arg(*failure)));
            const auto open = [](SyncDevice &device) {
                const auto rows = outbox(device);
                return std::count_if(rows.begin(), rows.end(),
                                     [](const OutboxRow &row) { return row.status != QLatin1String("rejected"); })
                       + reviews(device).open;
            };
            const bool quiet = open(a) == 0 && open(b) == 0;
            if (quiet && test::deviceView(a) == test::deviceView(b))
                break;
        }
        QVERIFY(!syncFailure(a) && !syncFailure(b));

        const QString token = server.signIn(email).accessToken;
        const auto serverState = test::serverView(server, token, account);
        const ReviewCounts ra = reviews(a), rb = reviews(b);
        const int serverReviews = server.get("admin/stats", token).json["reviews"].get<int>();
        qInfo("soak: seed %u, %d operations (%d reviews), %d syncs (%d failed), %d requests through the link, "
              "%d faults, %d quiescence rounds, %lld ms; server: %zu entities, %d reviews; "
              "reviews accepted %d, rejected %d (card deleted first), undone %d (%d undos failed)",
              seed, operations, madeReviews, syncs, failedSyncs, link.counts().requests, link.counts().faults,
              rounds + 1, elapsed.elapsed(), serverState.size(), serverReviews, ra.accepted + rb.accepted,
              ra.rejected + rb.rejected, undoneReviews, failedUndos);

        const QString where = QStringLiteral("seed %1").arg(seed);
        QVERIFY2(test::deviceView(a) == serverState, qPrintable(where + ": device A differs from the server"));
        QVERIFY2(test::deviceView(b) == serverState, qPrintable(where + ": device B differs from the server"));
        QVERIFY2(ra.open + rb.open == 0 && ra.conflict + rb.conflict == 0, qPrintable(where + ": reviews left open"));
        // Every review made is accepted, refused for good or gone: undone, or taken back by an
        // undo whose answer was lost (the log's removal took it away afterwards).
        const int gone = madeReviews - (ra.accepted + ra.rejected + rb.accepted + rb.rejected);
        QVERIFY2(gone >= undoneReviews && gone <= undoneReviews + failedUndos,
                 qPrintable(where + QStringLiteral(": %1 reviews gone, %2 undone").arg(gone).arg(undoneReviews)));
        // An undone review is in no history; every accepted one is in both (and one refused
        // for good in its own device's).
        for (SyncDevice *device : {&a, &b}) {
            const QString acc = device->account;
            const auto history = device->store.run([acc](Store &s) { return s.reviewLog(acc).size(); });
            QVERIFY2(history == std::size_t(serverReviews + reviews(*device).rejected),
                     qPrintable(where + ": the review history differs from the server's"));
        }
        QVERIFY2(serverReviews == ra.accepted + rb.accepted,
                 qPrintable(where + QStringLiteral(": %1 reviews on the server, %2 accepted")
                                        .arg(serverReviews)
                                        .arg(ra.accepted + rb.accepted)));
        // A review refused for good is one of a card deleted before the review arrived.
        for (SyncDevice *device : {&a, &b}) {
            const QString acc = device->account;
            const auto rejectedCards = device->store.run([acc](Store &s) {
                QStringList ids;
                auto &statement = s.db().prepare("SELECT card_id FROM review_ops WHERE account_id = ? AND status = 'rejected'");
                statement.bindAll(acc);
                while (statement.step())
                    ids << statement.text(0);
                statement.reset();
                return ids;
            });
            for (const QString &cardId : rejectedCards)
                QVERIFY2(!serverState.count("card:" + cardId), qPrintable(where + ": review of a live card refused"));
        }
        // A change refused for good is one whose deck the other device had deleted.
        for (SyncDevice *device : {&a, &b})
            for (const OutboxRow &row : outbox(*device))
                QVERIFY2(row.status == QLatin1String("rejected") && row.lastError == QStringLiteral("deck not found"),
                         qPrintable(where + ": operation left " + row.status + " " + row.lastError.value_or("")));
        QVERIFY(link.counts().faults > 0);

        // The account reads the same from a copy of the server's data in a new database.
        const QString copy = test::TestServer::newPostgresDatabase();
        server::copyDatabase(server.database(), copy, [](const std::string &) {});
        test::TestServer copied([&](server::ServerOptions &options) { options.database = copy; });
        QVERIFY2(test::serverView(copied, token, account) == serverState, qPrintable(where + ": the copy differs"));
        QCOMPARE(copied.get("admin/stats", token).json["reviews"].get<int>(), serverReviews);
    }
};

QTEST_GUILESS_MAIN(SyncSoakTest)
#include "test_sync_soak.moc"
