#include "db/study_statistics_reader.h"
#include "db/store.h"
#include "domain/timestamps.h"

#include "store_fixture.h"

#include <QTest>

#include <limits>
#include <numeric>
#include <tuple>

using namespace mnemara;
using test::StoreFixture;

namespace {

const QString account = QStringLiteral("u1");
// Summer time ends here on 25 October 2026 (03:00 CEST becomes 02:00 CET).
const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
const QDateTime now = *parseTimestamp(QStringLiteral("2026-10-28T12:00:00.000Z"));

protocol::ReviewLogEntry review(const QString &id, const QString &card, const QString &deck, int rating,
                                const QString &at, std::optional<double> elapsed)
{
    return {.operationId = id, .cardId = card, .deckId = deck, .rating = rating, .reviewedAt = at,
            .elapsedDays = elapsed, .algorithm = QStringLiteral("fsrs")};
}

// A week whose days are known by hand, in Berlin time:
//   22 Oct  23:59 c1 Again (its first review: no recall asked)
//   23 Oct  00:01 c2 Good (first)
//   25 Oct  00:30 c1 Good after 2 days; 23:30 (after the clock change) c2 Again after 3 days
//   26 Oct  00:30 c3 Easy (first)
//   27 Oct  nothing
//   28 Oct  09:00 c1 Hard after 3.4 days; 09:30 c3 Again after 2.4; 10:00 c3 Good after half an hour
std::vector<protocol::ReviewLogEntry> week()
{
    return {review("r1", "c1", "d1", 1, "2026-10-22T21:59:00.000Z", std::nullopt),
            review("r2", "c2", "d2", 3, "2026-10-22T22:01:00.000Z", std::nullopt),
            review("r3", "c1", "d1", 3, "2026-10-24T22:30:00.000Z", 2.02),
            review("r4", "c2", "d2", 1, "2026-10-25T22:30:00.000Z", 3.0),
            review("r5", "c3", "d1", 4, "2026-10-25T23:30:00.000Z", std::nullopt),
            review("r6", "c1", "d1", 2, "2026-10-28T08:00:00.000Z", 3.4),
            review("r7", "c3", "d1", 1, "2026-10-28T08:30:00.000Z", 2.4),
            review("r8", "c3", "d1", 3, "2026-10-28T09:00:00.000Z", 0.02)};
}

CardRow card(const QString &id, const QString &deck, const QString &due, const QString &sched = QStringLiteral("{}"))
{
    return CardRow{.accountId = account, .id = id, .deckId = deck, .cardType = "basic",
                   .fieldsJson = R"({"front":"x","back":"y"})", .schedJson = sched, .due = due,
                   .createdAt = "2026-01-01T00:00:00.000Z", .updatedAt = "2026-01-01T00:00:00.000Z"};
}

// The review counts of the last year's final days, oldest first.
std::vector<std::int64_t> lastDays(const StudyStatistics &statistics, int days)
{
    return {statistics.lastYear.end() - days, statistics.lastYear.end()};
}

// Every bucket recounted from the log itself.
std::vector<Store::BucketTotals> recountBuckets(Store &store, const std::optional<QString> &deck)
{
    std::map<std::int64_t, ReviewTotals> buckets;
    for (const protocol::ReviewLogEntry &entry : store.reviewLog(account)) {
        if (deck && entry.deckId != *deck)
            continue;
        ReviewTotals &totals = buckets[parseTimestamp(entry.reviewedAt)->toSecsSinceEpoch() / Store::bucketSeconds];
        const bool due = entry.elapsedDays && *entry.elapsedDays >= 1;
        totals += {1, due ? 1 : 0, due && entry.rating > 1 ? 1 : 0};
    }
    std::vector<Store::BucketTotals> rows;
    for (const auto &[bucket, totals] : buckets)
        rows.push_back({bucket, totals});
    return rows;
}

StudyStatistics readFresh(Store &store, const QTimeZone &zone, const std::optional<QString> &deck = std::nullopt)
{
    ReviewHistory history;
    return readStudyStatistics(store, {account, deck, now, zone}, history);
}

} // namespace

class StudyStatisticsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<StoreFixture>(); }
    void cleanup() { f.reset(); }

    void streaksCountRunsOfDays_data()
    {
        QTest::addColumn<QList<int>>("daysAgo");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("longest");
        QTest::newRow("none") << QList<int>{} << 0 << 0;
        QTest::newRow("today only") << QList<int>{0} << 1 << 1;
        QTest::newRow("up to yesterday: still running") << QList<int>{1, 2, 3} << 3 << 3;
        QTest::newRow("broken by one day") << QList<int>{0, 1, 3, 4, 5} << 2 << 3;
        QTest::newRow("a whole day without") << QList<int>{2, 3} << 0 << 2;
    }

    void streaksCountRunsOfDays()
    {
        QFETCH(QList<int>, daysAgo);
        QFETCH(int, current);
        QFETCH(int, longest);
        const QDate today(2026, 3, 1);
        std::map<QDate, ReviewTotals> days;
        for (int ago : daysAgo)
            days[today.addDays(-ago)] = {.reviews = 2};
        QCOMPARE(streaksOf(days, today), (Streaks{current, longest}));
    }

    // The hand-counted week, by Berlin's days and by UTC's.
    void figuresFollowTheDaysOfTheZone()
    {
        f->run([](Store &s) {
            s.storeServerReviews(account, week());
            for (const CardRow &c : {card("c1", "d1", "2026-10-20T08:00:00.000Z"),   // overdue: today
                                     card("c2", "d2", "2026-10-28T20:00:00.000Z"),   // later today
                                     card("c3", "d1", ""),                           // always due
                                     card("c4", "d1", "2026-10-28T23:30:00.000Z"),   // 00:30 tomorrow in Berlin
                                     card("c5", "d2", "2026-11-26T22:59:00.000Z"),   // the 30th day's last minute
                                     card("c6", "d2", "2026-11-26T23:00:00.000Z")})  // the 31st day
                s.upsertCard(c);
        });
        const StudyStatistics local = f->run([](Store &s) { return readFresh(s, berlin); });
        QCOMPARE(local.today, QDate(2026, 10, 28));
        QCOMPARE(lastDays(local, 7), (std::vector<std::int64_t>{1, 1, 0, 2, 1, 0, 3}));  // 22 … 28 October
        QCOMPARE(local.reviewsToday(), 3);
        QCOMPARE(local.streaks, (Streaks{1, 2}));
        // Recall was asked four times (r3, r4, r6, r7): r1 was a first review, r8 came too soon.
        QCOMPARE(local.recent, (ReviewTotals{8, 4, 2}));
        QCOMPARE(local.year, local.recent);
        QCOMPARE(local.forecast.size(), std::size_t(30));
        QCOMPARE(local.forecast[0], 3);
        QCOMPARE(local.forecast[1], 1);
        QCOMPARE(local.forecast[29], 1);
        QCOMPARE(std::accumulate(local.forecast.begin(), local.forecast.end(), std::int64_t{0}), 5);

        // A device in UTC groups the same reviews by its own days.
        const StudyStatistics utc = f->run([](Store &s) { return readFresh(s, QTimeZone::utc()); });
        QCOMPARE(lastDays(utc, 7), (std::vector<std::int64_t>{2, 0, 1, 2, 0, 0, 3}));
        QCOMPARE(utc.streaks, (Streaks{1, 2}));
        QCOMPARE(utc.forecast[0], 4);
        QCOMPARE(utc.forecast[1], 0);

        // One deck: the reviews made while the card was in it.
        const StudyStatistics d2 = f->run([](Store &s) { return readFresh(s, berlin, QStringLiteral("d2")); });
        QCOMPARE(lastDays(d2, 7), (std::vector<std::int64_t>{0, 1, 0, 1, 0, 0, 0}));
        QCOMPARE(d2.streaks, (Streaks{0, 1}));
        QCOMPARE(d2.year, (ReviewTotals{2, 1, 0}));
        QCOMPARE(d2.forecast[0], 1);
    }

    void cardsCountByStage()
    {
        f->run([](Store &s) {
            s.upsertCard(card("new", "d1", "", "{}"));
            s.upsertCard(card("broken", "d1", "", "not json"));
            s.upsertCard(card("sm2-review", "d1", "", R"({"reps":2,"lapses":1})"));
            s.upsertCard(card("sm2-lapsed", "d2", "", R"({"reps":0,"lapses":1})"));
            s.upsertCard(card("fsrs-learning", "d2", "", R"({"algorithm":"fsrs","reps":1,"fsrs_state":1})"));
            // Scheduled by FSRS once, by SM-2 since: its old stage no longer counts.
            s.upsertCard(card("sm2-after-fsrs", "d1", "", R"({"algorithm":"sm2","reps":0,"lapses":0,"fsrs_state":2})"));
        });
        using Counts = std::array<std::int64_t, cardStageCount>;
        QCOMPARE(f->run([](Store &s) { return s.cardsByStage(account, std::nullopt); }), (Counts{3, 1, 1, 1}));
        // A card that moves deck and stage, and one that goes, move the counts with them.
        f->run([](Store &s) {
            s.upsertCard(card("new", "d2", "", R"({"reps":1})"));
            s.deleteCardRow(account, QStringLiteral("sm2-lapsed"));
        });
        QCOMPARE(f->run([](Store &s) { return s.cardsByStage(account, std::nullopt); }), (Counts{2, 1, 2, 0}));
        QCOMPARE(f->run([](Store &s) { return s.cardsByStage(account, QStringLiteral("d2")); }), (Counts{0, 1, 1, 0}));
        f->run([](Store &s) { s.deleteCardsByDeck(account, QStringLiteral("d1")); });
        QCOMPARE(f->run([](Store &s) { return s.cardsByStage(account, std::nullopt); }), (Counts{0, 1, 1, 0}));
    }

    // Reviews arriving one by one, replaced by the server's copy, taken back, and the whole
    // account going: the buckets always equal a recount of the log, and a refresh that goes on
    // from the history equals a read from nothing.
    void bucketsAndRefreshesFollowTheLog()
    {
        ReviewHistory history, deckHistory;
        const std::optional<QString> d1 = QStringLiteral("d1");
        const auto check = [&](const char *step) {
            const auto [continued, fresh, buckets, recount] = f->run([&](Store &s) {
                const StudyStatistics continued = readStudyStatistics(s, {account, std::nullopt, now, berlin}, history);
                return std::tuple(continued, readFresh(s, berlin),
                                  s.reviewBuckets(account, std::nullopt, 0, std::numeric_limits<std::int64_t>::max()),
                                  recountBuckets(s, std::nullopt));
            });
            QVERIFY2(continued == fresh, step);
            QVERIFY2(buckets == recount, step);
            const auto [deckContinued, deckFresh, deckBuckets, deckRecount] = f->run([&](Store &s) {
                const StudyStatistics continued = readStudyStatistics(s, {account, d1, now, berlin}, deckHistory);
                return std::tuple(continued, readFresh(s, berlin, d1),
                                  s.reviewBuckets(account, d1, 0, std::numeric_limits<std::int64_t>::max()),
                                  recountBuckets(s, d1));
            });
            QVERIFY2(deckContinued == deckFresh, step);
            QVERIFY2(deckBuckets == deckRecount, step);
        };
        check("empty");
        const auto reviews = week();
        f->run([&](Store &s) { s.storeServerReviews(account, {reviews.begin(), reviews.begin() + 4}); });
        check("a first page");
        f->run([&](Store &s) {
            s.storeServerReviews(account, {reviews.begin() + 2, reviews.end()});  // two again, as they were
            s.logOwnReview(account, review("own", "c2", "d2", 3, "2026-10-28T11:00:00.000Z", std::nullopt));
        });
        check("a second page and a review made here");
        // The server's copy of a review differs (another deck, a day earlier): it replaces ours.
        f->run([&](Store &s) {
            QCOMPARE(s.storeServerReviews(account, {review("own", "c2", "d1", 3, "2026-10-27T11:00:00.000Z", 5.5),
                                                    reviews[0]}),
                     1);
        });
        check("a review replaced");
        // A past day's review moved by the server to another day and deck: both days change.
        f->run([&](Store &s) {
            QCOMPARE(s.storeServerReviews(account, {review("r3", "c1", "d2", 3, "2026-10-26T12:00:00.000Z", 2.02)}), 1);
        });
        check("a past review moved");
        QCOMPARE(f->run([](Store &s) { return s.reviewLog(account).size(); }), std::size_t(9));
        QCOMPARE(f->run([](Store &s) { return readFresh(s, berlin, QStringLiteral("d1")); }).year.reviews, 6);
        // A past review taken back (not the newest arrival: nothing arrives for it), and one
        // no longer here.
        f->run([&](Store &s) { QCOMPARE(s.removeReviews(account, {reviews[1].operationId, "never-here"}), 1); });
        check("a review removed");
        QCOMPARE(f->run([](Store &s) { return s.reviewLog(account).size(); }), std::size_t(8));
        f->run([](Store &s) { s.clearAccount(account); });
        check("the account gone");
        QCOMPARE(f->run([](Store &s) { return s.reviewBuckets(account, std::nullopt, 0, 1LL << 40).size(); }),
                 std::size_t(0));
    }

    void ownReviewsCountTheDaysSinceTheCardsLast()
    {
        const auto own = f->run([](Store &s) {
            s.logOwnReview(account, review("a", "c1", "d1", 3, "2026-10-20T10:00:00.000Z", std::nullopt));
            s.logOwnReview(account, review("b", "c1", "d1", 3, "2026-10-22T22:00:00.000Z", std::nullopt));
            s.logOwnReview(account, review("c", "c2", "d1", 3, "2026-10-22T23:00:00.000Z", std::nullopt));
            return s.reviewLog(account);
        });
        QCOMPARE(own.size(), std::size_t(3));
        QVERIFY(!own[0].elapsedDays);
        QVERIFY(own[1].elapsedDays && qFuzzyCompare(*own[1].elapsedDays, 2.5));
        QVERIFY(!own[2].elapsedDays);  // another card's first
    }

    void missingDerivedTablesAreRebuilt()
    {
        f->run([](Store &s) {
            s.storeServerReviews(account, week());
            s.upsertCard(card("c1", "d1", "", R"({"reps":3})"));
        });
        const StudyStatistics before = f->run([](Store &s) { return readFresh(s, berlin); });
        f->run([](Store &s) {
            s.db().exec("DROP TABLE review_buckets");
            s.db().exec("DROP TABLE card_stages");
        });
        // The next file opened finds them missing and fills them from the log and the cards.
        f->database = std::make_shared<AppDatabase>(openDatabaseFile(f->dir.filePath(QStringLiteral("store.sqlite"))));
        QCOMPARE(f->run([](Store &s) { return readFresh(s, berlin); }), before);
        QCOMPARE(before.cardsByStage[std::size_t(CardStage::review)], 1);
    }
};

QTEST_GUILESS_MAIN(StudyStatisticsTest)
#include "test_study_statistics.moc"
