// The counts the store keeps beside the cards (per deck, per tag, due per day) against a
// recount of the cards themselves, after every kind of write and after a rebuild.
#include "store_fixture.h"

#include <QTest>

using namespace mnemara;
using test::StoreFixture;

namespace {

struct Counts {
    QHash<QString, std::int64_t> perDeck;
    std::vector<TagCount> tags;
    // The due count at each moment of `moments`, for the account then for each deck.
    QList<std::int64_t> due;
    bool operator==(const Counts &) const = default;
};

const QStringList accounts{"u1", "u2"};
const QStringList decks{"d1", "d2", "d3"};
// Moments around the cards' due times: midnight, exactly a card's due, just before it, the
// day's end, a day without cards, long after everything.
const QStringList moments{"2024-05-01T00:00:00.000Z", "2024-05-01T09:30:00.000Z", "2024-05-01T09:29:59.999Z",
                          "2024-05-01T23:59:59.999Z", "2024-05-03T12:00:00.000Z", "2030-01-01T00:00:00.000Z",
                          "2023-01-01T00:00:00.000Z"};

// What the store answers from its kept counts.
Counts kept(Store &s, const QString &account)
{
    Counts counts{s.cardCountsByDeck(account), s.tagCounts(account), {}};
    for (const QString &now : moments) {
        counts.due << s.dueCardCount(account, now);
        for (const QString &deck : decks)
            counts.due << s.dueCardCount(account, now, deck);
    }
    return counts;
}

// The same counted from the cards and their tag rows.
Counts recounted(Store &s, const QString &account)
{
    Counts counts;
    Statement &perDeck = s.db().prepare("SELECT deck_id, COUNT(*) FROM cards WHERE account_id = ? GROUP BY deck_id");
    perDeck.bindAll(account);
    while (perDeck.step())
        counts.perDeck.insert(perDeck.text(0), perDeck.integer(1));
    perDeck.reset();
    Statement &tags = s.db().prepare("SELECT tag_lower, MIN(tag), COUNT(*) FROM card_tags WHERE account_id = ? "
                                     "GROUP BY tag_lower ORDER BY tag_lower");
    tags.bindAll(account);
    while (tags.step())
        counts.tags.push_back({.tag = tags.text(1), .tagLower = tags.text(0), .count = tags.integer(2)});
    tags.reset();
    const auto dueAt = [&](const QString &now, const std::optional<QString> &deck) {
        Statement &due = s.db().prepare("SELECT COUNT(*) FROM cards WHERE account_id = ? AND due <= ? "
                                        "AND (? IS NULL OR deck_id = ?)");
        due.bindAll(account, now, deck, deck);
        due.step();
        const std::int64_t count = due.integer(0);
        due.reset();
        return count;
    };
    for (const QString &now : moments) {
        counts.due << dueAt(now, std::nullopt);
        for (const QString &deck : decks)
            counts.due << dueAt(now, deck);
    }
    return counts;
}

CardRow card(const QString &account, const QString &id, const QString &deck, const QString &due,
             const QString &tags = QStringLiteral("[]"))
{
    return CardRow{.accountId = account, .id = id, .deckId = deck, .cardType = "basic",
                   .fieldsJson = R"({"front":")" + id + R"(","back":"y"})", .tagsJson = tags, .schedJson = "{}",
                   .due = due, .createdAt = "2024-01-01T00:00:00.000Z", .updatedAt = "2024-01-01T00:00:00.000Z"};
}

// Cards of two accounts on several days, today's around the moment 09:30, one without a due
// (always due) and one whose due text is cut short; tags in several written forms.
std::vector<CardRow> collection()
{
    std::vector<CardRow> cards;
    for (const QString &account : accounts) {
        cards.push_back(card(account, "early", "d1", "2024-04-30T23:59:59.999Z", R"(["Food","verbs"])"));
        cards.push_back(card(account, "at-now", "d1", "2024-05-01T09:30:00.000Z", R"(["food"])"));
        cards.push_back(card(account, "after-now", "d2", "2024-05-01T09:30:00.001Z", R"(["FOOD","a1"])"));
        cards.push_back(card(account, "midnight", "d2", "2024-05-01T00:00:00.000Z", R"(["a1"])"));
        cards.push_back(card(account, "tomorrow", "d3", "2024-05-02T08:00:00.000Z", R"(["Verbs","food"])"));
        cards.push_back(card(account, "no-due", "d3", "", R"(["b2"])"));
        cards.push_back(card(account, "short-due", "d1", "2024", R"([])"));
        for (int i = 0; i < 20; ++i)
            cards.push_back(card(account, QStringLiteral("bulk%1").arg(i), decks[i % 3],
                                 QStringLiteral("2024-04-%1T10:00:00.000Z").arg(10 + i), R"(["bulk"])"));
    }
    return cards;
}

} // namespace

class CardCountsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

    void compareWithRecount(const char *step)
    {
        for (const QString &account : accounts) {
            const auto [counts, recount] =
                f->run([&](Store &s) { return std::pair(kept(s, account), recounted(s, account)); });
            QVERIFY2(counts.perDeck == recount.perDeck, step);
            QVERIFY2(counts.tags == recount.tags, step);
            QVERIFY2(counts.due == recount.due, qPrintable(QStringLiteral("%1 (due)").arg(QLatin1String(step))));
        }
    }

private Q_SLOTS:
    void init() { f = std::make_unique<StoreFixture>(); }
    void cleanup() { f.reset(); }

    // Every kind of card write, each followed by the comparison.
    void theKeptCountsEqualARecount()
    {
        compareWithRecount("empty");
        f->run([](Store &s) { s.upsertCards(collection()); });
        compareWithRecount("stored");
        QCOMPARE(f->run([](Store &s) { return s.dueCardCount("u1", "2024-05-01T09:30:00.000Z"); }), std::int64_t(25));

        const struct {
            const char *step;
            std::function<void(Store &)> write;
        } steps[] = {
            {"reviewed: due moves to another day",
             [](Store &s) { s.upsertCard(card("u1", "early", "d1", "2024-05-09T10:00:00.000Z", R"(["Food","verbs"])")); }},
            {"reviewed: due moves within the day",
             [](Store &s) { s.upsertCard(card("u1", "at-now", "d1", "2024-05-01T11:00:00.000Z", R"(["food"])")); }},
            {"moved to another deck",
             [](Store &s) { s.upsertCard(card("u1", "tomorrow", "d1", "2024-05-02T08:00:00.000Z", R"(["Verbs","food"])")); }},
            {"a tag dropped, one written anew",
             [](Store &s) { s.upsertCard(card("u1", "after-now", "d2", "2024-05-01T09:30:00.001Z", R"(["Food"])")); }},
            {"the due cleared", [](Store &s) { s.upsertCard(card("u1", "midnight", "d2", "")); }},
            {"a card deleted", [](Store &s) { s.deleteCardRow("u1", "no-due"); }},
            {"a deck's cards deleted", [](Store &s) { s.deleteCardsByDeck("u1", "d3"); }},
            {"the search index rebuilt", [](Store &s) { s.rebuildSearchIndex(); }},
            {"the same card written again", [](Store &s) { s.upsertCards(collection()); }},
            {"an account cleared", [](Store &s) { s.clearAccount("u2"); }},
        };
        for (const auto &[step, write] : steps) {
            f->run(write);
            compareWithRecount(step);
        }
        const auto tags = f->run([](Store &s) { return s.tagCounts("u2"); });
        QVERIFY(tags.empty());
    }

    // A count table dropped, or one whose trigger went missing (it then missed writes), is
    // made anew from the cards when the file is next opened.
    void missingCountsAreRebuilt()
    {
        f->run([](Store &s) {
            s.upsertCards(collection());
            s.db().exec("DROP TABLE tag_cards");
            s.db().exec("DROP TRIGGER tag_cards_insert");
            s.db().exec("DROP TRIGGER due_days_update");
            s.upsertCard(card("u1", "early", "d1", "2024-05-09T10:00:00.000Z", R"(["Food","verbs"])"));
            s.db().exec("DROP TRIGGER tag_cards_delete");
            s.db().exec("DROP TRIGGER tag_cards_update");
        });
        f->database = std::make_shared<AppDatabase>(openDatabaseFile(f->dir.filePath(QStringLiteral("store.sqlite"))));
        compareWithRecount("reopened");
        f->run([](Store &s) { s.upsertCard(card("u1", "at-now", "d2", "2024-05-04T10:00:00.000Z", R"(["new"])")); });
        compareWithRecount("written after the rebuild");
    }
};

QTEST_GUILESS_MAIN(CardCountsTest)
#include "test_card_counts.moc"
