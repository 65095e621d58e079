// Two devices of one account synchronising through the real server.
#include "db/study_statistics_reader.h"
#include "state/conflict_list.h"

#include "sync_views.h"

#include <QTest>

using namespace mnemara;
using test::await;
using test::SyncDevice;

namespace {

// Also set as the server's admin address below, so a token for this account may read admin/stats.
const QString email = QStringLiteral("ann@example.org");

CardFields fields(const QString &front, const QString &back)
{
    CardFields f;
    f.set(QStringLiteral("front"), front);
    f.set(QStringLiteral("back"), back);
    return f;
}

// Returns a copy of the first card with this front as the device holds it now. Call it again after
// a sync or an edit, since the copy keeps its old version and content. The tests give their cards
// different fronts, so the match is unambiguous.
std::optional<CardRow> cardWithFront(SyncDevice &device, const QString &front)
{
    for (const CardRow &card : device.cards())
        if (decodeFields(card.fieldsJson).get(QStringLiteral("front")) == front)
            return card;
    return std::nullopt;
}

// Two signed-in devices of one account that both hold the deck "Spanish" with the card
// "hola" → "hello" tagged "greeting".
struct TwoDevices {
    // Declared before the devices because members are initialised in this order and both need its
    // URL and its time. It is also destroyed after them.
    test::TestServer server{[](server::ServerOptions &options) { options.adminEmail = email; }};
    SyncDevice a{QUrl(server.baseUrl()), QStringLiteral("device-a"), server.now()};
    SyncDevice b{QUrl(server.baseUrl()), QStringLiteral("device-b"), server.now()};
    QString account;
    QString deckId;

    TwoDevices()
    {
        // Both sign in with the same address, which makes them two devices of one account. The
        // code is read from the mail log only after the request for it has been answered.
        for (SyncDevice *device : {&a, &b})
            device->signIn(email, [&] { return device->api->requestCode(email); }, [&] { return server.lastCode(email); });
        account = a.account;
        deckId = await(a.repository->createDeck(account, "Spanish", "", "es", "en"));
        await(a.repository->saveCard(account, deckId, std::nullopt, fields("hola", "hello"), {"greeting"}, "basic"));
        // A has to send the deck and card before B asks for them. From here on both hold the same
        // versions, which the conflict tests build on.
        a.sync();
        b.sync();
    }

    SyncDevice &device(const QString &name) { return name == "a" ? a : b; }

    // One kind of edit ("card fields", "tags" or "deck name") writing `label`.
    void edit(SyncDevice &device, const QString &what, const QString &label)
    {
        // The two card edits dereference this, so the device must still hold "hola". Renaming the
        // deck does not need it.
        const auto card = cardWithFront(device, "hola");
        if (what == "card fields")
            await(device.repository->saveCard(account, card->deckId, card, fields("hola", label), {"greeting"}, "basic"));
        else if (what == "tags")
            await(device.repository->saveCard(account, card->deckId, card, fields("hola", "hello"), {label}, "basic"));
        else
            await(device.repository->updateDeck(account, device.decks().front(), label, "", "", "es", "en"));
    }
    // What the device shows of that edit.
    QString seen(SyncDevice &device, const QString &what)
    {
        // A card or deck that is gone gives an empty string, so a comparison with a label fails
        // instead of reading a missing row.
        const auto card = cardWithFront(device, "hola");
        if (what == "card fields")
            return card ? decodeFields(card->fieldsJson).get("back").value_or(QString()) : QString();
        if (what == "tags")
            return card ? decodeTags(card->tagsJson).join(u',') : QString();
        return device.decks().empty() ? QString() : device.decks().front().name;
    }

    std::vector<ConflictRow> conflicts(SyncDevice &device)
    {
        const QString a = account;
        return device.store.run([a](Store &s) { return s.conflicts(a); });
    }
    void settle(SyncDevice &device, const ConflictRow &conflict, bool takeLocal)
    {
        // Records the choice on this device only. The tests sync this device and then the other
        // before they expect both to show it.
        await(device.repository->settleConflict(account, keptEditOf(conflict), takeLocal));
    }
    // Compares but does not sync, so both devices must be up to date before the call. Equal views
    // are not enough: an edit still waiting or rejected in an outbox also makes this false.
    bool converged()
    {
        // Signs in under the default device id "device-1", so the check uses a session apart from
        // those of the two devices.
        const QString token = server.signIn(email).accessToken;
        const auto view = test::serverView(server, token, account);
        return test::deviceView(a) == view && test::deviceView(b) == view && a.openOutbox() == 0 && b.openOutbox() == 0;
    }
};

} // namespace

class SyncEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoDevicesConverge()
    {
        test::TestServer server([](server::ServerOptions &options) { options.adminEmail = email; });
        SyncDevice a(QUrl(server.baseUrl()), QStringLiteral("device-a"), server.now());
        SyncDevice b(QUrl(server.baseUrl()), QStringLiteral("device-b"), server.now());
        for (SyncDevice *device : {&a, &b})
            device->signIn(email, [&] { return device->api->requestCode(email); }, [&] { return server.lastCode(email); });
        QCOMPARE(a.account, b.account);
        const QString account = a.account;

        // Created on A, seen on B.
        const QString deckId = await(a.repository->createDeck(account, "Spanish", "", "es", "en"));
        for (const char *word : {"hola", "adiós", "gracias"})
            await(a.repository->saveCard(account, deckId, std::nullopt, fields(word, "x"), {"greeting"}, "basic"));
        a.sync();
        b.sync();
        QCOMPARE(b.decks().size(), std::size_t(1));
        QCOMPARE(b.cards().size(), std::size_t(3));
        QCOMPARE(a.openOutbox(), 0);

        // Edits on both sides meet; where both edit one card, the first to arrive wins.
        await(a.repository->saveCard(account, deckId, cardWithFront(a, "hola"), fields("hola", "hello"), {}, "basic"));
        // The row as B knows it before any of the edits below have been synced.
        const DeckRow deckOnB = b.decks().front();
        await(b.repository->updateDeck(account, deckOnB, "Español", "", "", "es", "en"));
        await(a.repository->saveCard(account, deckId, cardWithFront(a, "gracias"), fields("gracias", "thanks (A)"), {}, "basic"));
        // B edits "gracias" without having seen A's edit of it. A syncs first further down, so
        // "thanks (A)" is the text that stays.
        await(b.repository->saveCard(account, deckId, cardWithFront(b, "gracias"), fields("gracias", "thanks (B)"), {}, "basic"));

        // Reviews on both devices.
        await(a.repository->recordReview(account, *cardWithFront(a, "adiós"), 3));
        // A has changed the text of "hola" while B reviews it. The two do not exclude each other:
        // B ends up with "hello" and the review is counted.
        await(b.repository->recordReview(account, *cardWithFront(b, "hola"), 4));

        a.sync();
        b.sync();
        // A syncs a second time because its first sync came before B had sent the new deck name.
        a.sync();
        QCOMPARE(a.decks().front().name, QStringLiteral("Español"));
        QCOMPARE(decodeFields(cardWithFront(b, "hola")->fieldsJson).get("back"), QStringLiteral("hello"));
        QCOMPARE(decodeFields(cardWithFront(b, "gracias")->fieldsJson).get("back"), QStringLiteral("thanks (A)"));

        const QString token = server.signIn(email).accessToken;
        const auto view = test::serverView(server, token, account);
        // The views include versions, schedules and due dates, so the reviews have to agree as
        // well, not just the texts.
        QVERIFY(test::deviceView(a) == view);
        QVERIFY(test::deviceView(b) == view);
        QCOMPARE(server.get("admin/stats", token).json["reviews"].get<int>(), 2);
        a.sync();
        b.sync();
        // Still two: syncing again must not send a review a second time.
        QCOMPARE(server.get("admin/stats", token).json["reviews"].get<int>(), 2);

        // A deck deleted on A takes its cards with it on B.
        await(a.repository->deleteDeck(account, a.decks().front()));
        a.sync();
        b.sync();
        QVERIFY(b.decks().empty());
        QVERIFY(b.cards().empty());
        // The view starts from the first change, so it is empty only if the pull brings neither
        // the deleted deck nor its cards.
        QVERIFY(test::serverView(server, token, account).empty());
    }

    // Both devices edit the same thing while neither has the other's edit; the one that
    // syncs second keeps its edit as a conflict, and the person's choice there wins on both.
    void aLosingEditIsKeptAndTheChoiceWinsEverywhere_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("takeLocal");
        // Three kinds of edit, two orders of arrival and two choices give 12 rows.
        for (const char *what : {"card fields", "tags", "deck name"})
            for (const char *first : {"a", "b"})
                for (const bool takeLocal : {true, false})
                    QTest::addRow("%s, %s first, %s", what, first, takeLocal ? "use this device's" : "keep other")
                        << QString(what) << QString(first) << takeLocal;
    }

    void aLosingEditIsKeptAndTheChoiceWinsEverywhere()
    {
        QFETCH(QString, what);
        QFETCH(QString, first);
        QFETCH(bool, takeLocal);
        TwoDevices devices;
        SyncDevice &winner = devices.device(first);
        SyncDevice &loser = devices.device(first == "a" ? "b" : "a");
        devices.edit(winner, what, "first");
        devices.edit(loser, what, "second");
        // The order decides the outcome: the first sync puts "first" on the server, the second
        // meets it with an edit based on the older version. The third would bring "second" to the
        // winner if the server had wrongly taken it.
        winner.sync();
        loser.sync();
        winner.sync();

        QCOMPARE(devices.seen(winner, what), QString("first"));
        QCOMPARE(devices.seen(loser, what), QString("first"));
        QVERIFY(devices.conflicts(winner).empty());
        const auto kept = devices.conflicts(loser);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept[0].kind, QString("edited"));
        QCOMPARE(kept[0].entityType, QString(what == "deck name" ? "deck" : "card"));
        // The kept row holds both sides: this device's edit in localJson and the one that won in
        // serverJson.
        QVERIFY2(kept[0].localJson.contains("second") && kept[0].serverJson.contains("first"), qPrintable(kept[0].localJson));
        // Both devices already agree with the server before the choice is made: the losing edit is
        // kept as a conflict and no longer counts in the outbox.
        QVERIFY(devices.converged());

        devices.settle(loser, kept[0], takeLocal);
        // The loser goes first because the choice was made there; the winner can only fetch it
        // once it has been sent.
        loser.sync();
        winner.sync();
        const QString expected = takeLocal ? "second" : "first";
        QCOMPARE(devices.seen(loser, what), expected);
        QCOMPARE(devices.seen(winner, what), expected);
        QVERIFY(devices.conflicts(loser).empty());
        QVERIFY(devices.converged());
    }

    // An edit that met a deletion made on the other device comes back under a new id when
    // the person restores it (a card into its deck, or into its deck brought back), or
    // leaves nothing when discarded.
    void anEditThatMetADeletionCanBeRestored_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("restore");
        QTest::newRow("card deleted, restored") << "card" << true;
        QTest::newRow("deck deleted, restored") << "deck" << true;
        QTest::newRow("card deleted, discarded") << "card" << false;
    }

    void anEditThatMetADeletionCanBeRestored()
    {
        QFETCH(QString, deleted);
        QFETCH(bool, restore);
        TwoDevices devices;
        // Noted before the deletion, to be compared with the id in the conflict and with the new
        // id of a restored card.
        const QString originalId = cardWithFront(devices.a, "hola")->id;
        if (deleted == "card")
            await(devices.a.repository->deleteCard(devices.account, *cardWithFront(devices.a, "hola")));
        else
            await(devices.a.repository->deleteDeck(devices.account, devices.a.decks().front()));
        // Made before either device syncs, so B edits a card it does not know to be deleted.
        devices.edit(devices.b, "card fields", "mine");
        // A syncs first so that the deletion is on the server when B's edit arrives.
        devices.a.sync();
        devices.b.sync();

        QVERIFY(!cardWithFront(devices.b, "hola"));
        const auto kept = devices.conflicts(devices.b);
        QCOMPARE(kept.size(), std::size_t(1));
        QCOMPARE(kept[0].kind, QString("deleted"));
        QCOMPARE(kept[0].entityId, originalId);

        devices.settle(devices.b, kept[0], restore);
        devices.b.sync();
        devices.a.sync();
        QVERIFY(devices.conflicts(devices.b).empty());
        QVERIFY(devices.converged());
        // Looked up on A, where the deletion was made, so a restored card must have travelled
        // through the server to be found.
        const auto restored = cardWithFront(devices.a, "hola");
        QCOMPARE(restored.has_value(), restore);
        if (restore) {
            QVERIFY(restored->id != originalId);
            QCOMPARE(decodeFields(restored->fieldsJson).get("back"), QString("mine"));
            QCOMPARE(decodeTags(restored->tagsJson), QStringList{"greeting"});
            // In the row where the deck was deleted, the card's edit was the only conflict, so
            // restoring that card must also have brought back its deck, under the old name.
            QCOMPARE(devices.a.decks().size(), std::size_t(1));
            QCOMPARE(devices.a.decks().front().name, QString("Spanish"));
            QCOMPARE(restored->deckId, devices.a.decks().front().id);
        }
    }

    // Reviews made on either device reach the other's history once, and two devices in one
    // time zone read the same figures from it.
    void theReviewHistoryReachesEveryDeviceOnce()
    {
        TwoDevices devices;
        const QString account = devices.account;
        const auto statistics = [&](SyncDevice &device) {
            // A fixed time zone keeps the figures independent of the machine. The clocks start at
            // 09:00 UTC on 1 March, which is 10:00 in Berlin, so a review made an hour earlier
            // still falls on the same day.
            const StudyQuery query{account, std::nullopt, device.clock->nowUtc(), QTimeZone("Europe/Berlin")};
            return device.store.run([query](Store &s) {
                ReviewHistory history;
                return std::pair(readStudyStatistics(s, query, history), s.reviewLog(query.account));
            });
        };
        // A's review an hour before B's (the server takes no review from the future).
        devices.a.clock->advanceSeconds(-3600);
        await(devices.a.repository->recordReview(account, *cardWithFront(devices.a, "hola"), 3));
        // Back to the common time, so that both devices ask for their statistics at the same
        // moment.
        devices.a.clock->advanceSeconds(3600);
        QCOMPARE(statistics(devices.a).first.reviewsToday(), 1);
        // Nothing has been synced yet, so B cannot know of A's review.
        QCOMPARE(statistics(devices.b).first.reviewsToday(), 0);

        devices.a.sync();
        devices.b.sync();
        await(devices.b.repository->recordReview(account, *cardWithFront(devices.b, "hola"), 1));
        devices.b.sync();
        devices.a.sync();
        devices.a.sync();  // its own reviews come back with the log: still one row each

        const auto [onA, logA] = statistics(devices.a);
        const auto [onB, logB] = statistics(devices.b);
        QCOMPARE(onA.reviewsToday(), 2);
        QCOMPARE(onA, onB);
        QCOMPARE(logA, logB);
        QCOMPARE(logA.size(), std::size_t(2));
        // The second entry is B's review, read from A's log: the rating, deck and algorithm must
        // have come across with it.
        QCOMPARE(logA[1].rating, 1);
        QCOMPARE(logA[1].deckId, devices.deckId);
        QCOMPARE(logA[1].algorithm, QStringLiteral("sm2"));
    }

    // A deck deleted on one device while the other edited it and two of its cards: every
    // edit is kept, and restoring them all, cards first, brings back one deck with both.
    void aDeletedDeckComesBackOnceWithItsEditedCards()
    {
        TwoDevices devices;
        // Gives the deck a second card. B sends it and A fetches it, so both devices hold two
        // cards before the deletion.
        await(devices.b.repository->saveCard(devices.account, devices.deckId, std::nullopt, fields("adiós", "bye"),
                                             {}, "basic"));
        devices.b.sync();
        devices.a.sync();
        await(devices.a.repository->deleteDeck(devices.account, devices.a.decks().front()));
        // The deletion reaches the server before B makes its edits. B has not synced since, so it
        // still holds the deck and can edit it.
        devices.a.sync();
        for (const char *front : {"hola", "adiós"})
            await(devices.b.repository->saveCard(devices.account, devices.deckId, cardWithFront(devices.b, front),
                                                 fields(front, "mine"), {}, "basic"));
        // The name stays the same and only the description changes, which lets the test tell later
        // whether this edit survived.
        await(devices.b.repository->updateDeck(devices.account, devices.b.decks().front(), "Spanish",
                                               "edited here", "", "es", "en"));
        devices.b.sync();

        QVERIFY(devices.b.decks().empty());
        const auto kept = devices.conflicts(devices.b);
        // Two cards and the deck itself.
        QCOMPARE(kept.size(), std::size_t(3));
        // Works from a list read before the first choice, so later entries were written when the
        // deck was still missing. Each restored item has to use the deck an earlier one brought
        // back and not create another.
        for (const ConflictRow &conflict : kept)
            devices.settle(devices.b, conflict, true);
        devices.b.sync();
        devices.a.sync();
        QVERIFY(devices.converged());
        QCOMPARE(devices.a.decks().size(), std::size_t(1));
        // The deck's own edit has to reach the restored deck, even where a card's restoration has
        // already created it.
        QCOMPARE(devices.a.decks().front().description, QString("edited here"));
        QCOMPARE(devices.a.cards().size(), std::size_t(2));
        for (const char *front : {"hola", "adiós"})
            QCOMPARE(decodeFields(cardWithFront(devices.a, front)->fieldsJson).get("back"), QString("mine"));
    }
};

// Runs the tests with an event loop but no graphical interface; the network replies and coroutines
// awaited here need that loop.
QTEST_GUILESS_MAIN(SyncEndToEndTest)
#include "test_sync_end_to_end.moc"
