// Two devices of one account synchronising through the real server.
#include "sync/snapshots.h"

#include "sync_views.h"

#include <QTest>

using namespace mnemara;
using test::await;
using test::SyncDevice;

namespace {

const QString email = QStringLiteral("ann@example.org");

CardFields fields(const QString &front, const QString &back)
{
    CardFields f;
    f.set(QStringLiteral("front"), front);
    f.set(QStringLiteral("back"), back);
    return f;
}

std::optional<CardRow> cardWithFront(SyncDevice &device, const QString &front)
{
    for (const CardRow &card : device.cards())
        if (decodeFields(card.fieldsJson).get(QStringLiteral("front")) == front)
            return card;
    return std::nullopt;
}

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
        const DeckRow deckOnB = b.decks().front();
        await(b.repository->updateDeck(account, deckOnB, "Español", "", "", "es", "en"));
        await(a.repository->saveCard(account, deckId, cardWithFront(a, "gracias"), fields("gracias", "thanks (A)"), {}, "basic"));
        await(b.repository->saveCard(account, deckId, cardWithFront(b, "gracias"), fields("gracias", "thanks (B)"), {}, "basic"));

        // Reviews on both devices.
        await(a.repository->recordReview(account, *cardWithFront(a, "adiós"), 3));
        await(b.repository->recordReview(account, *cardWithFront(b, "hola"), 4));

        a.sync();
        b.sync();
        a.sync();
        QCOMPARE(a.decks().front().name, QStringLiteral("Español"));
        QCOMPARE(decodeFields(cardWithFront(b, "hola")->fieldsJson).get("back"), QStringLiteral("hello"));
        QCOMPARE(decodeFields(cardWithFront(b, "gracias")->fieldsJson).get("back"), QStringLiteral("thanks (A)"));

        const QString token = server.signIn(email).accessToken;
        const auto view = test::serverView(server, token, account);
        QVERIFY(test::deviceView(a) == view);
        QVERIFY(test::deviceView(b) == view);
        QCOMPARE(server.get("admin/stats", token).json["reviews"].get<int>(), 2);
        a.sync();
        b.sync();
        QCOMPARE(server.get("admin/stats", token).json["reviews"].get<int>(), 2);

        // A deck deleted on A takes its cards with it on B.
        await(a.repository->deleteDeck(account, a.decks().front()));
        a.sync();
        b.sync();
        QVERIFY(b.decks().empty());
        QVERIFY(b.cards().empty());
        QVERIFY(test::serverView(server, token, account).empty());
    }
};

QTEST_GUILESS_MAIN(SyncEndToEndTest)
#include "test_sync_end_to_end.moc"
