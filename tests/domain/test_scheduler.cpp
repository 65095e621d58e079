/*
 * Pins down the SM-2 and FSRS schedulers, the JSON form of the state they share, and the time
 * arithmetic that turns an interval into a due date. A state is decoded from JSON,
 * resolveScheduler or a test picks a scheduler, and schedule returns a new state with its due
 * time. Reviews start at the fixed time t0, so the results are repeatable. Later tests feed one
 * result into the next review, also across the two algorithms, because a card may change algorithm
 * and keep its counts.
 */
#include "domain/fsrs_scheduler.h"
#include "domain/sm2_scheduler.h"
#include "domain/timestamps.h"

#include <QTest>

using namespace mnemara;

namespace {

// In whole seconds this is 1714555800, the last_review used in several states below. The 250
// milliseconds show whether a result keeps milliseconds, as due times do, or drops them, as
// lastReview does.
const QDateTime t0 = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 250), Qt::UTC);

SchedState decoded(const char *json) { return SchedState::decode(QString::fromUtf8(json)); }

// The tolerance is absolute, which suits expected values written with about four decimals. A NaN
// on either side makes the comparison false, so it fails the test.
bool near(double actual, double expected, double tolerance = 1e-4)
{
    return std::abs(actual - expected) <= tolerance;
}

// A macro, because QVERIFY2 returns from the function it stands in: inside a helper function, a
// failure would leave the helper and the test would run on. The value is named twice, in the check
// and in the message, so an argument must not have side effects.
#define QCOMPARE_NEAR(actual, expected)                                                                          \
    QVERIFY2(near((actual), (expected)),                                                                         \
             qPrintable(QStringLiteral("%1 = %2, expected %3").arg(#actual).arg((actual), 0, 'g', 10).arg(expected)))

} // namespace

class SchedulerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateCoding_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty object") << "{}" << R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})";
        // A null reads like a missing member: the algorithm and interval get their defaults, and
        // stability stays absent from the output.
        QTest::newRow("nulls are defaults")
            << R"({"algorithm":null,"interval":null,"stability":null})"
            << R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})";
        // Counts lose their fraction towards zero, 2.9 to 2 and -1.5 to -1. The negative count
        // survives decoding; bringing it into range is left to the schedulers, as
        // outsideStatesReadInRange checks.
        QTest::newRow("integer interval stays fractional, reps truncated")
            << R"({"reps":2.9,"interval":3,"lapses":-1.5,"algorithm":"sm2"})"
            << R"({"algorithm":"sm2","interval":3.0,"ease":2.5,"reps":2,"lapses":-1})";
        // Converting a double beyond the 64-bit range to an integer is undefined in C++, so such
        // numbers stop at the nearest limit. The last_review given here is the largest unsigned
        // 64-bit number and is held to the largest signed one.
        QTest::newRow("whole numbers beyond 64 bits are clamped")
            << R"({"reps":1e300,"lapses":-1e300,"last_review":18446744073709551615})"
            << R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":9223372036854775807,)"
               R"("lapses":-9223372036854775808,"last_review":9223372036854775807})";
        // Output has its own fixed member order, with last_review ahead of fsrs_state whatever the
        // input order was. Stability is written as 4.0 and fsrs_state as 2, so the text also shows
        // which numbers are fractional.
        QTest::newRow("optional members only when present")
            << R"({"algorithm":"fsrs","stability":4,"fsrs_state":2.0,"last_review":1714555800})"
            << R"({"algorithm":"fsrs","interval":0.0,"ease":2.5,"reps":0,"lapses":0,"stability":4.0,)"
               R"("last_review":1714555800,"fsrs_state":2})";
    }

    void stateCoding()
    {
        QFETCH(QString, input);
        QFETCH(QString, encoded);
        QCOMPARE(SchedState::decode(input).encode(), encoded);
    }

    void strictDecoding_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("not JSON") << "{";
        QTest::newRow("array") << "[]";
        QTest::newRow("text interval") << R"({"interval":"3"})";
        QTest::newRow("number algorithm") << R"({"algorithm":2})";
        QTest::newRow("boolean reps") << R"({"reps":true})";
    }

    // Null and missing members are forgiven, but a value of the wrong type is an error and is not
    // converted, not even the text "3" or the boolean true.
    void strictDecoding()
    {
        QFETCH(QString, input);
        QVERIFY_THROWS_EXCEPTION(SchedStateError, SchedState::decode(input));
    }

    void freshStates()
    {
        // An empty algorithm name gives an SM-2 state.
        QCOMPARE(SchedState::freshFor(QString()).encode(),
                 QString(R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})"));
        const SchedState fsrs = SchedState::freshFor(QStringLiteral("fsrs"));
        QCOMPARE(fsrs.algorithm, QString("fsrs"));
        // The FSRS members stay unset until the first review, which tells the scheduler that it
        // has a new card.
        QVERIFY(!fsrs.stability && !fsrs.fsrsState);
    }

    void weightsAndProfiles()
    {
        Json nineteen = Json::array();
        for (int i = 0; i < 19; ++i)
            nineteen.push_back(i);
        const auto parsed = parseFsrsWeights(nineteen);
        QVERIFY(parsed && parsed->size() == 19 && (*parsed)[18] == 18.0);
        Json eighteen = nineteen;
        eighteen.erase(eighteen.end() - 1);
        Json twenty = nineteen;
        twenty.push_back(1);
        Json withText = nineteen;
        withText[3] = "3";
        Json withNull = nineteen;
        withNull[0] = nullptr;
        // Covers one weight too few, one too many, a text or null among the numbers, text that
        // merely looks like an array, and an object. A list is taken whole or refused; it is not
        // padded or repaired.
        for (const Json &bad : {eighteen, twenty, withText, withNull, Json("[1]"), Json::object()})
            QVERIFY(!parseFsrsWeights(bad));

        const std::vector<double> nan(19, std::nan(""));
        // Weights compare number by number, and NaN differs from itself, so a profile holding NaN
        // is unequal even to a copy of itself.
        QVERIFY(!(SchedulerProfile{"fsrs", nan} == SchedulerProfile{"fsrs", nan}));
        QVERIFY((SchedulerProfile{"fsrs", *parsed} == SchedulerProfile{"fsrs", *parsed}));
        QVERIFY(!(SchedulerProfile{"fsrs", *parsed} == SchedulerProfile{"fsrs", std::nullopt}));

        // Reports which scheduler a profile and a state lead to. The resolved scheduler lives
        // until the end of the full expression, so the cast pointer is compared with null there
        // and not kept.
        const auto isFsrs = [](const SchedulerProfile &p, const char *stateAlgorithm) {
            SchedState s;
            s.algorithm = QString::fromLatin1(stateAlgorithm);
            return dynamic_cast<const FsrsScheduler *>(resolveScheduler(p, s).get()) != nullptr;
        };
        // The profile's algorithm wins over the state's, in both directions. An empty profile
        // leaves the choice to the state, and when both are empty the result is SM-2.
        QVERIFY(isFsrs({"fsrs", std::nullopt}, "sm2"));
        QVERIFY(isFsrs({"", std::nullopt}, "fsrs"));
        QVERIFY(!isFsrs({"sm2", std::nullopt}, "fsrs"));
        QVERIFY(!isFsrs({"", std::nullopt}, ""));
        const std::vector<double> short18(18, 1.0);
        // A list of the wrong length passed straight to the constructor is replaced by the default
        // weights.
        QCOMPARE(FsrsScheduler(short18).weights(), FsrsScheduler::defaultWeights);
    }

    void dueTimes()
    {
        // Zero, negative and NaN intervals all give one millisecond, so the due time still lies
        // after the review.
        QCOMPARE(dueAt(t0, 0), t0.addMSecs(1));
        QCOMPARE(dueAt(t0, -3), t0.addMSecs(1));
        QCOMPARE(dueAt(t0, std::nan("")), t0.addMSecs(1));
        // The longest interval is 36500 days; without the limit, 1e9 days would lie millions of
        // years ahead.
        QCOMPARE(dueAt(t0, 1e9), t0.addDays(36500));
        // Fractions of a day count: 0.1 of 86400 seconds is 8640 seconds.
        QCOMPARE(dueAt(t0, 0.1), t0.addSecs(8640));
        QCOMPARE(_daysBetween(t0, t0.addSecs(600)), 600.0 / 86400.0);
        // The result is signed, and negative when the second time is the earlier one.
        QCOMPARE(_daysBetween(t0.addDays(2), t0), -2.0);
        QCOMPARE(formatTimestamp(dueAt(t0, 1.0)), QString("2024-05-02T09:30:00.250Z"));
    }

    void sm2Steps_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("rating");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("ease");
        QTest::addColumn<int>("reps");
        QTest::addColumn<int>("lapses");
        const QString fresh = "{}";
        // From the default ease of 2.5, again takes away 0.54 and hard 0.14, good changes nothing
        // and easy adds 0.1. A first success gives one day whatever the rating.
        QTest::newRow("new, again") << fresh << 1 << 0.1 << 1.96 << 0 << 1;
        QTest::newRow("new, hard") << fresh << 2 << 1.0 << 2.36 << 1 << 0;
        QTest::newRow("new, good") << fresh << 3 << 1.0 << 2.5 << 1 << 0;
        QTest::newRow("new, easy") << fresh << 4 << 1.0 << 2.6 << 1 << 0;
        QTest::newRow("second success") << R"({"interval":1.0,"reps":1})" << 3 << 6.0 << 2.5 << 2 << 0;
        // From the third success on, the interval is multiplied by the ease: 6 * 2.5 = 15, then 15
        // * 2.5 = 37.5. The first two successes use the fixed steps of 1 and 6 days.
        QTest::newRow("third success") << R"({"interval":6.0,"reps":2})" << 3 << 15.0 << 2.5 << 3 << 0;
        QTest::newRow("fourth success") << R"({"interval":15.0,"reps":3})" << 3 << 37.5 << 2.5 << 4 << 0;
        // A failure keeps a fifth of the interval, 10 * 0.2 = 2 days, and sets reps back to 0. In
        // the next row 0.2 * 0.2 = 0.04 would be too short and is raised to 0.1.
        QTest::newRow("again from 10 days") << R"({"interval":10.0,"reps":4})" << 1 << 2.0 << 1.96 << 0 << 1;
        QTest::newRow("again from 0.2 days") << R"({"interval":0.2,"reps":1})" << 1 << 0.1 << 1.96 << 0 << 1;
        // A stored ease outside 1.3 to 3.0 is replaced by 2.5, not moved to the nearer bound.
        // Clamping 3.2 to 3.0 would give 18 days here instead of 15.
        QTest::newRow("ease too high is reset") << R"({"interval":6.0,"reps":2,"ease":3.2})" << 3 << 15.0 << 2.5 << 3 << 0;
        QTest::newRow("ease too low is reset") << R"({"interval":6.0,"reps":2,"ease":1.2})" << 3 << 15.0 << 2.5 << 3 << 0;
        // The ease computed by a review is clamped, unlike a stored one: 2.95 + 0.1 stops at 3.0,
        // and in the next row 1.5 - 0.54 = 0.96 is raised to 1.3.
        QTest::newRow("ease upper bound") << R"({"ease":2.95})" << 4 << 1.0 << 3.0 << 1 << 0;
        QTest::newRow("ease lower bound") << R"({"ease":1.5})" << 1 << 0.1 << 1.3 << 0 << 1;
        QTest::newRow("rating 0 counts as good") << fresh << 0 << 1.0 << 2.5 << 1 << 0;
        QTest::newRow("rating 5 counts as good") << fresh << 5 << 1.0 << 2.5 << 1 << 0;
        // 30000 * 2.5 = 75000 days is cut to the longest interval.
        QTest::newRow("interval capped") << R"({"interval":30000.0,"reps":5})" << 3 << 36500.0 << 2.5 << 6 << 0;
    }

    void sm2Steps()
    {
        QFETCH(QString, state);
        QFETCH(int, rating);
        QFETCH(double, interval);
        QFETCH(double, ease);
        QFETCH(int, reps);
        QFETCH(int, lapses);
        const ScheduleResult r = Sm2Scheduler().schedule(SchedState::decode(state), rating, t0);
        QCOMPARE(r.state.algorithm, QString("sm2"));
        QCOMPARE_NEAR(r.state.interval, interval);
        QCOMPARE_NEAR(r.state.ease, ease);
        QCOMPARE(r.state.reps, reps);
        QCOMPARE(r.state.lapses, lapses);
        // Due is checked against dueAt for the expected interval, which ties the two results
        // together: a changed interval must move the due time with it.
        QCOMPARE(r.due, dueAt(t0, interval));
    }

    // An SM-2 review renames the algorithm but passes the FSRS members through untouched, so they
    // are not lost when a card changes algorithm.
    void sm2KeepsFsrsMembers()
    {
        const SchedState before =
            decoded(R"({"algorithm":"fsrs","stability":4.2,"difficulty":5.1,"last_review":1714555800,"fsrs_state":2})");
        const SchedState after = Sm2Scheduler().schedule(before, 3, t0).state;
        QCOMPARE(after.algorithm, QString("sm2"));
        QCOMPARE(after.stability, 4.2);
        QCOMPARE(after.difficulty, 5.1);
        QCOMPARE(after.lastReview, 1714555800);
        QCOMPARE(after.fsrsState, 2);
    }

    void fsrsNewCard()
    {
        const FsrsScheduler fsrs;
        const SchedState fresh = SchedState::freshFor(QStringLiteral("fsrs"));

        const ScheduleResult good = fsrs.schedule(fresh, 3, t0);
        QCOMPARE_NEAR(*good.state.difficulty, 5.2824);
        QCOMPARE_NEAR(*good.state.stability, 3.173);
        // Good leaves a new card in the learning state, 1, with a ten-minute step. Its stability
        // of 3.173 days does not set the interval yet.
        QCOMPARE(*good.state.fsrsState, 1);
        QCOMPARE(good.due, t0.addSecs(600));
        // The short step is stored in days as well: 600 / 86400 = 0.0069444.
        QCOMPARE_NEAR(good.state.interval, 0.0069444);
        // The ease matches difficulty 1 to 10 laid linearly over ease 3.0 to 1.3: 3.0 - (5.2824 -
        // 1) / 9 * 1.7 = 2.1911.
        QCOMPARE_NEAR(good.state.ease, 2.1911);
        QCOMPARE(*good.state.lastReview, t0.toSecsSinceEpoch());  // whole seconds
        QCOMPARE(good.state.reps, 1);

        const ScheduleResult easy = fsrs.schedule(fresh, 4, t0);
        QCOMPARE_NEAR(*easy.state.difficulty, 3.2245);
        QCOMPARE_NEAR(*easy.state.stability, 15.69105);
        // Easy skips learning and puts the card into review, 2, so the interval comes from the
        // stability: 15.69105 rounds to 16 days.
        QCOMPARE(*easy.state.fsrsState, 2);
        QCOMPARE_NEAR(easy.state.interval, 16.0);
        QCOMPARE(easy.due, t0.addDays(16));

        const ScheduleResult again = fsrs.schedule(fresh, 1, t0);
        QCOMPARE(*again.state.difficulty, 7.1949);
        QCOMPARE_NEAR(*again.state.stability, 0.40255);
        // The first steps grow with the rating: 60 seconds for again, 300 for hard and 600 for
        // good.
        QCOMPARE(again.due, t0.addSecs(60));
        QCOMPARE(fsrs.schedule(fresh, 2, t0).due, t0.addSecs(300));
    }

    void fsrsLearningAndReview()
    {
        const FsrsScheduler fsrs;
        const SchedState learning = fsrs.schedule(SchedState::freshFor("fsrs"), 3, t0).state;
        const QDateTime t1 = t0.addSecs(600);

        // A second good, given when the ten minutes are up, moves the card into review. The
        // interval is the new stability in whole days, 4.4669 to 4.
        const ScheduleResult good = fsrs.schedule(learning, 3, t1);
        QCOMPARE_NEAR(*good.state.stability, 4.4669);
        QCOMPARE_NEAR(*good.state.difficulty, 5.2730);
        QCOMPARE_NEAR(good.state.interval, 4.0);
        QCOMPARE(*good.state.fsrsState, 2);
        QCOMPARE_NEAR(fsrs.schedule(learning, 4, t1).state.interval, 7.0);
        const ScheduleResult again = fsrs.schedule(learning, 1, t1);
        QCOMPARE_NEAR(*again.state.stability, 1.5898);
        // In learning, again and hard wait 300 and 600 seconds, longer than the 60 and 300 of a
        // brand-new card.
        QCOMPARE(again.due, t1.addSecs(300));
        QCOMPARE(*again.state.fsrsState, 1);
        QCOMPARE(fsrs.schedule(learning, 2, t1).due, t1.addSecs(600));

        // In review four days later.
        const QDateTime t2 = t1.addDays(4);
        // After 4 days, less than the stability of 4.4669, the chance of recall is still a little
        // above 0.9.
        QCOMPARE_NEAR(fsrs.forgettingCurve(4, *good.state.stability), 0.90907);
        const struct {
            int rating;
            double stability, interval;
        } expected[] = {{2, 6.7241, 7}, {3, 14.2173, 14}, {4, 33.6187, 34}};
        // The ratings all start from the same good.state, so they are alternatives and not a
        // sequence. Each interval is the stability rounded to days, such as 6.7241 to 7 and
        // 33.6187 to 34.
        for (const auto &e : expected) {
            const ScheduleResult r = fsrs.schedule(good.state, e.rating, t2);
            QCOMPARE_NEAR(*r.state.stability, e.stability);
            QCOMPARE_NEAR(r.state.interval, e.interval);
            QCOMPARE(*r.state.fsrsState, 2);
        }
        // Forgetting a card in review cuts the stability from 4.4669 to 1.2976, counts a lapse and
        // moves the card to state 3 with a five-minute step.
        const ScheduleResult lapse = fsrs.schedule(good.state, 1, t2);
        QCOMPARE_NEAR(*lapse.state.stability, 1.2976);
        QCOMPARE(*lapse.state.fsrsState, 3);
        QCOMPARE(lapse.state.lapses, good.state.lapses + 1);
        QCOMPARE(lapse.due, t2.addSecs(300));
        // FSRS counts the failed review too, the third for this card, whereas SM-2 sets reps back
        // to 0 on a failure.
        QCOMPARE(lapse.state.reps, 3);
    }

    void fsrsTakesOverAnSm2Card()
    {
        const SchedState sm2 = Sm2Scheduler().schedule(decoded(R"({"interval":6.0,"reps":2,"lapses":1})"), 3, t0).state;
        const ScheduleResult r = FsrsScheduler().schedule(sm2, 3, t0);
        QCOMPARE_NEAR(*r.state.stability, 3.173);  // restarts from S0
        // Just the memory starts over. The counts carry on: reps goes from 2 to 3 in the SM-2
        // review and to 4 here, and the one lapse is kept.
        QCOMPARE(r.state.reps, 4);
        QCOMPARE(r.state.lapses, 1);
        // And back: SM-2 keeps the FSRS members it does not use.
        const SchedState back = Sm2Scheduler().schedule(r.state, 3, t0).state;
        QCOMPARE(back.stability, r.state.stability);
        QCOMPARE(back.fsrsState, r.state.fsrsState);
    }

    void fsrsIntervalBounds()
    {
        // Stability becomes whole days between 1 and 36500, with 2.5 rounding up to 3.
        QCOMPARE(FsrsScheduler::nextInterval(1e9), 36500);
        QCOMPARE(FsrsScheduler::nextInterval(0.01), 1);
        QCOMPARE(FsrsScheduler::nextInterval(2.5), 3);
        const SchedState huge = decoded(
            R"({"algorithm":"fsrs","stability":1e8,"difficulty":1.0,"fsrs_state":2,"last_review":1714555800})");
        QCOMPARE(FsrsScheduler().schedule(huge, 3, t0).state.interval, 36500.0);
        // A review card without stability starts over instead of producing NaN.
        const SchedState broken = decoded(R"({"algorithm":"fsrs","fsrs_state":2,"last_review":1714555800})");
        const ScheduleResult r = FsrsScheduler().schedule(broken, 3, t0);
        QVERIFY(std::isfinite(r.state.interval));
        // 3.173 is the stability that good gives a new card, which shows that the card really
        // started over.
        QCOMPARE_NEAR(*r.state.stability, 3.173);
    }

    // A state from outside with counts, intervals, stability or difficulty out of range
    // schedules exactly as the nearest state in range would, for every rating.
    void outsideStatesReadInRange_data()
    {
        QTest::addColumn<QString>("outside");
        QTest::addColumn<QString>("readAs");
        // This last_review lies 86400 seconds before t0 in whole seconds, so the FSRS rows
        // describe a card in review for one day.
        const QString review = QStringLiteral(R"("algorithm":"fsrs","fsrs_state":2,"last_review":1714469400)");
        const auto fsrs = [&](const char *members) { return QStringLiteral("{%1,%2}").arg(review, members); };
        QTest::newRow("sm2 negative counts") << R"({"reps":-5,"lapses":-3})" << "{}";
        QTest::newRow("sm2 negative interval") << R"({"interval":-10,"reps":3})" << R"({"interval":0.1,"reps":3})";
        QTest::newRow("sm2 zero interval") << R"({"interval":0,"reps":7})" << R"({"interval":0.1,"reps":7})";
        // Decoding first stops the number at the smallest 64-bit integer, and scheduling then
        // reads any negative count as 0.
        QTest::newRow("sm2 lapses far below zero") << R"({"lapses":-1e300})" << "{}";
        QTest::newRow("sm2 interval beyond the longest")
            << R"({"interval":1e12,"reps":5})" << R"({"interval":36500,"reps":5})";
        QTest::newRow("fsrs negative counts")
            << fsrs(R"("stability":5,"difficulty":5,"reps":-4,"lapses":-2)") << fsrs(R"("stability":5,"difficulty":5)");
        // A tiny positive stability is raised to 0.01. A negative one, in a later row, is taken as
        // no stability at all and the card starts over.
        QTest::newRow("fsrs tiny stability")
            << fsrs(R"("stability":1e-9,"difficulty":5)") << fsrs(R"("stability":0.01,"difficulty":5)");
        QTest::newRow("fsrs difficulty above 10")
            << fsrs(R"("stability":5,"difficulty":50)") << fsrs(R"("stability":5,"difficulty":10)");
        QTest::newRow("fsrs difficulty below 1")
            << fsrs(R"("stability":5,"difficulty":-3)") << fsrs(R"("stability":5,"difficulty":1)");
        // Stability and difficulty are needed together: without a difficulty the stability of 5 is
        // dropped too, and the card schedules like a new one.
        QTest::newRow("fsrs review without difficulty starts over") << fsrs(R"("stability":5)") << R"({"algorithm":"fsrs"})";
        QTest::newRow("fsrs negative stability starts over")
            << fsrs(R"("stability":-2,"difficulty":5)") << R"({"algorithm":"fsrs"})";
        // Starting over concerns the memory alone, so reps stays at 2 on both sides.
        QTest::newRow("fsrs learning without stability starts over")
            << R"({"algorithm":"fsrs","fsrs_state":1,"reps":2})" << R"({"algorithm":"fsrs","reps":2})";
    }

    void outsideStatesReadInRange()
    {
        QFETCH(QString, outside);
        QFETCH(QString, readAs);
        const SchedState state = SchedState::decode(outside);
        for (int rating = 1; rating <= 4; ++rating) {
            const ScheduleResult got = resolveScheduler({}, state)->schedule(state, rating, t0);
            // The scheduler is resolved from the outside state on both sides, so a difference can
            // come just from how the two states are read.
            const ScheduleResult expected = resolveScheduler({}, state)->schedule(SchedState::decode(readAs), rating, t0);
            // Comparing the encoded text covers the members in one step, including whether the
            // optional ones are present.
            QCOMPARE(got.state.encode(), expected.state.encode());
            QCOMPARE(got.due, expected.due);
            // The shortest step is the 60 seconds of again on a new card, so no state from outside
            // may bring a card back sooner.
            QVERIFY(got.due > t0.addSecs(59));
            QVERIFY(got.state.reps >= 0 && got.state.lapses >= 0);
        }
    }

    // Counts as large as a stored state can hold stay there instead of overflowing.
    void countsStayAtTheLargestNumber()
    {
        constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
        // One text serves both algorithms; SM-2 carries the FSRS members along without using them.
        for (const char *algorithm : {"sm2", "fsrs"}) {
            const SchedState state = SchedState::decode(
                QStringLiteral(R"({"algorithm":"%1","reps":1e30,"lapses":1e30,"stability":5,"difficulty":5,)"
                               R"("fsrs_state":2,"last_review":1714555800})")
                    .arg(QString::fromLatin1(algorithm)));
            QCOMPARE(state.reps, largest);
            const auto scheduler = resolveScheduler({QString::fromLatin1(algorithm), std::nullopt}, state);
            // Good would add one to reps and again one to lapses. Adding to the largest signed
            // number is undefined in C++, so the count has to stop there.
            QCOMPARE(scheduler->schedule(state, 3, t0).state.reps, largest);
            QCOMPARE(scheduler->schedule(state, 1, t0).state.lapses, largest);
        }
    }
};

QTEST_GUILESS_MAIN(SchedulerTest)
#include "test_scheduler.moc"
