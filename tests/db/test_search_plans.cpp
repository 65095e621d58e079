/*
 * Compares the store's search with a plain SQL statement that serves as the definition of a
 * correct result. A seeded random corpus is written once per data row, then each query is paired
 * with each tag filter and both searches run on the same store. Rows, order and the cut at 200
 * must agree. A second test drops a search table and an index and expects opening the file to
 * restore them.
 */
#include "db/row_codec.h"
#include "db/search_index.h"
#include "sqlite/statement_helpers.h"

#include "store_fixture.h"

#include <QTest>

#include <random>

using namespace mnemara;

namespace {

// The statement that defines search results, run as it stands.
std::vector<CardRow> literalSearch(Store &store, const QString &account, const QString &query, const QStringList &tags)
{
    // Blank queries add no text condition, and surrounding spaces are dropped: "50 " searches for
    // "50" and so finds "50%" as well.
    const QString trimmed = query.trimmed();
    const QStringList tagSet = searchTagSet(tags);
    QStringList conditions{"c.account_id = ?"};
    if (!trimmed.isEmpty())
        conditions << "c.search_text LIKE ? ESCAPE '\\'";
    if (!tagSet.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < tagSet.size(); ++i)
            marks << "?";
        // Counts the different wanted tags a card carries and asks for as many as the set holds,
        // so a card must have them all. For "verb" and "noun" the count must be 2; DISTINCT keeps
        // a tag from counting twice.
        conditions << "(SELECT COUNT(DISTINCT t.tag_lower) FROM card_tags t WHERE t.account_id = c.account_id AND "
                      "t.card_id = c.id AND t.tag_lower IN (" + marks.join(", ") + ")) = ?";
    }
    QString columns;
    // Puts the alias before each name, so "a, b" becomes "c.a, c.b". The order of cardColumns is
    // kept because readCard reads the resulting rows. The split relies on the separator being a
    // comma and one space.
    for (const QString &column : QString::fromLatin1(rowcodec::cardColumns).split(", "))
        columns += (columns.isEmpty() ? "c." : ", c.") + column;
    // NOT INDEXED bars SQLite from using an index on cards, which keeps this reference independent
    // of the structures under test. The order comes from the shared searchResultOrder, so ties are
    // broken by the same rule on both sides.
    Statement &s = store.db().prepare(("SELECT " + columns + " FROM cards c NOT INDEXED WHERE " +
                                       conditions.join(" AND ") + " ORDER BY " + searchResultOrder + " LIMIT ?")
                                          .toStdString());
    int index = 0;
    // The placeholders are positional, so values are bound in the order the conditions were added:
    // account, pattern, tags, tag count, limit. A new condition needs its bind at the matching
    // place.
    s.bind(++index, account);
    if (!trimmed.isEmpty())
        s.bind(++index, likePattern(trimmed));
    for (const QString &tag : tagSet)
        s.bind(++index, tag);
    if (!tagSet.isEmpty())
        s.bind(++index, std::int64_t(tagSet.size()));
    s.bind(++index, 200);
    return sql::collect(s, rowcodec::readCard);
}

} // namespace

class SearchPlansTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever plan a query takes (trigram candidates, a rare tag, or the newest-first
    // walk), it must return exactly what the defining statement returns, in the same order.
    void everyPlanMatchesTheDefiningStatement_data()
    {
        QTest::addColumn<int>("cardsPerMoment");
        QTest::newRow("every card changed at its own moment") << 1;
        QTest::newRow("imports: 700 cards changed at one moment") << 700;
    }

    void everyPlanMatchesTheDefiningStatement()
    {
        QFETCH(int, cardsPerMoment);
        // A random corpus, but a repeatable one: a fixed seed, or MNEMARA_SEARCH_SEED to try others.
        const unsigned seed = qEnvironmentVariableIsSet("MNEMARA_SEARCH_SEED")
                                  ? qEnvironmentVariable("MNEMARA_SEARCH_SEED").toUInt()
                                  : 20261215u;
        // A seed variable that isn't a number reads as 0. The engine's sequence is fixed by the
        // C++ standard, but the distributions are left to the library, so a seed repeats a corpus
        // under the same standard library.
        std::mt19937 random(seed);
        const QStringList words{"Дом", "дом", "ДОМИК", "water", "Waterfall", "50%", "50", "snake_case", "a\\b",
                                "ёлка", "Ёж", "x", "xyz", "the", "zebrafish", "naïve", "ÀÉ", "rare-word-7"};
        const QStringList tags{"Verb", "verb", "noun", "A1", "Грамматика", "rare"};
        // The list must not be empty, as the upper bound would then be -1.
        const auto pick = [&](const QStringList &from) {
            return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(random)];
        };

        test::StoreFixture f;
        f.run([&](Store &store) {
            std::vector<CardRow> cards;
            for (int i = 0; i < 8000; ++i) {
                QStringList front;
                // The loop's start value draws the number of words, 1 to 5. Every 997th card
                // consists of "rare-word-7" alone; the other cards draw from the first 16 words,
                // which leave it out, so that query has few matches.
                for (int w = std::uniform_int_distribution<int>(1, 5)(random); w > 0; --w)
                    front << (i % 997 == 0 ? QStringLiteral("rare-word-7") : pick(words.mid(0, 16)));
                QStringList cardTags;
                // Zero to three tags, repeats allowed. "rare" can appear just on every 1201st
                // card, and not even there when zero is drawn.
                for (int t = std::uniform_int_distribution<int>(0, 3)(random); t > 0; --t)
                    cardTags << (i % 1201 == 0 ? QStringLiteral("rare") : pick(tags.mid(0, 5)));
                // Every fifth card belongs to another account and must stay out of the results.
                // Backslashes are doubled to keep the JSON valid. The counter in updatedAt is
                // padded to six digits so that text order equals number order; at 700 cards per
                // moment, cards 0 to 699 share one value and test the order among ties.
                cards.push_back(CardRow{
                    .accountId = i % 5 == 0 ? "other" : "me",
                    .id = QString::number(i),
                    .deckId = "d",
                    .cardType = "basic",
                    .fieldsJson = "{\"front\":\"" + front.join(' ').replace("\\", "\\\\") + "\"}",
                    .tagsJson = cardTags.isEmpty() ? "[]" : "[\"" + cardTags.join("\",\"") + "\"]",
                    .schedJson = "{}",
                    .due = "",
                    .createdAt = "t",
                    .updatedAt = QStringLiteral("2024-01-01T00:00:00.%1Z").arg(i / cardsPerMoment, 6, 10, QChar('0')),
                });
            }
            store.upsertCards(cards);
        });

        // Covers queries too short to hold a trigram, LIKE's special characters, capitals,
        // Cyrillic, a phrase with a space, and text that no card has.
        const QStringList queries{"", " ", "x", "xy", "xyz", "%", "_", "\\", "50%", "0%", "e_c", "a\\b", "ДОМ", "дом",
                                  "ОМИ", "ёл", "water", "ATERF", "zebrafish", "rare-word-7", "naïve", "àé", "the x",
                                  "no such text", "\"", "50 "};
        const QList<QStringList> tagFilters{{}, {"verb"}, {"VERB", "noun"}, {"rare"}, {"a1", "noun", " verb "},
                                            {"missing"}, {" "}, {"ГРАММАТИКА", "verb"}, {"water"}};
        for (const QString &query : queries) {
            for (const QStringList &filter : tagFilters) {
                // Both searches run inside one call, on the same store, so no write of this test
                // comes between them.
                const auto [fast, literal] = f.run([&](Store &store) {
                    return std::pair(store.searchCards("me", query, filter), literalSearch(store, "me", query, filter));
                });
                QVERIFY2(fast == literal, qPrintable(QStringLiteral("seed %1, query \"%2\", tags %3: %4 vs %5 cards")
                                                         .arg(seed)
                                                         .arg(query, filter.join(','))
                                                         .arg(fast.size())
                                                         .arg(literal.size())));
            }
        }
    }

    void missingStructuresAreRebuilt()
    {
        test::StoreFixture f;
        f.run([](Store &store) {
            store.upsertCard(CardRow{.accountId = "me", .id = "1", .deckId = "d", .cardType = "basic",
                                     .fieldsJson = R"({"front":"zebrafish"})", .schedJson = "{}", .due = "",
                                     .createdAt = "t", .updatedAt = "t"});
            store.db().exec("DROP TABLE card_search_trigrams");
            store.db().exec("DROP INDEX idx_cards_account_updated");
        });
        // Lets go of the first handle before the file is opened again. The fixture itself stays,
        // because its dir still supplies the path.
        f.database.reset();
        test::StoreFixture reopened;
        // Replaces the new fixture's own database with one on the first fixture's file.
        reopened.database = std::make_shared<AppDatabase>(openDatabaseFile(f.dir.filePath("store.sqlite")));
        const auto found = reopened.run([](Store &store) {
            const auto count = [&](const char *sql) {
                Statement &s = store.db().prepare(sql);
                return sql::integerOrZero(s);
            };
            return std::tuple(store.searchCards("me", "brafi", {}).size(),
                              count("SELECT COUNT(*) FROM card_search_trigrams"),
                              count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_cards_account_updated'"));
        });
        // One card found by "brafi" from inside "zebrafish", one trigram row and one index. A
        // table created anew but left unfilled would give 0 for the second figure.
        QCOMPARE(found, std::tuple(size_t(1), std::int64_t(1), std::int64_t(1)));
    }
};

QTEST_GUILESS_MAIN(SearchPlansTest)
#include "test_search_plans.moc"
