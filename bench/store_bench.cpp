// Store and repository speed on an account of --cards N cards (100,000 unless told) with
// ten reviews a card, beside plain sqlite3 doing the same import as the baseline. Run:
// scripts/bench (every size, one table) or build/bin/mnemara-bench --cards N.

#include "bench_account.h"
#include "figures.h"

#include "repository/repository.h"
#include "domain/timestamps.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "db/connection/connection_settings.h"
#include "db/search_index.h"
#include "db/store.h"
#include "db/study_statistics_reader.h"
#include "domain/card_stage.h"
#include "platform/clock.h"
#include "platform/uuid_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

using namespace mnemara;

namespace {

const QString &account = bench::benchAccount;
// Both imports take this many cards per iteration, so their cards_per_s figures compare directly.
// The benchmark names in main() spell out "10,000" as plain text and have to follow a change here.
constexpr int importSize = 10'000;
// The rows the deck detail shows before a deck's whole list (DeckLibrary::firstPageSize).
constexpr int deckFirstPage = 60;
// The statistics are read on the history's last day.
const QDateTime &statisticsNow = bench::historyEnd;
// A fixed zone rather than the machine's own, so the day boundaries of the statistics stay the
// same wherever the benchmark runs.
const QTimeZone statisticsZone(QByteArrayLiteral("Europe/Berlin"));
// The size measured; set from --cards before the first benchmark.
int cardCount = 100'000;

// Lets a synchronous benchmark run a coroutine to its end: an inner coroutine awaits the task,
// stores its value and quits a local event loop. It needs the application object to exist and a
// task that yields a value, since std::optional cannot hold void.
template <typename T>
T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> {
        result.emplace(co_await task);
        loop.quit();
    };
    // A QCoro task starts at once, so the runner may already have finished inside this call. Its
    // quit() then came before exec() and had no effect, and entering the loop afterwards would
    // wait for a second quit() that never comes. Hence the test of the result first.
    auto running = runner();
    if (!result)
        loop.exec();
    return std::move(*result);
}

// A copy of the kept account (the benchmarks write to it), opened as the app opens it.
struct Account {
    // Declared first and so destroyed last: the connections held by the members below are released
    // before the directory and the database file in it are removed.
    QTemporaryDir dir;
    QString path;
    // A connection of its own to the same file that the repository uses through the database
    // below. Benchmarks call it directly to time a query without the coroutine layer, and what the
    // repository commits can be read here.
    std::unique_ptr<Store> store;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<Repository> repository;

    // Reads cardCount to pick the kept file, so the count must be settled before an Account is
    // made.
    Account()
    {
        path = dir.filePath("bench.sqlite");
        if (!QFile::copy(bench::benchAccountFile(cardCount), path))
            qFatal("could not copy the account");
        store = std::make_unique<Store>(openDatabaseFile(path), nullptr);
        database = std::make_shared<AppDatabase>(openDatabaseFile(path));
        // The device id is a constant and the scheduler profile the default one, so neither is
        // looked up while a repository call is timed.
        repository = std::make_unique<Repository>(
            database, []() -> QCoro::Task<QString> { co_return QStringLiteral("bench-device"); },
            std::make_shared<SystemClock>(), [] { return SchedulerProfile{}; }, std::make_shared<RandomUuidSource>());
    }
};

// Built once, before the first benchmark; gone before the application object.
std::unique_ptr<Account> sharedAccount;

// Valid only between the two points in main() where the account is made and reset; outside them
// the pointer is null.
Account &theAccount()
{
    return *sharedAccount;
}

// Either the query or the tags may be empty; the registrations in main() cover text alone, tags
// alone and both. The number of matches goes out as a counter, because the time means little
// without the size of the answer.
void searchBench(benchmark::State &state, QString query, QStringList tags)
{
    Store &store = *theAccount().store;
    std::size_t found = 0;
    for (auto _ : state)
        found = store.searchCards(account, query, tags).size();
    state.counters["results"] = double(found);
}

// The seed picks the corpus text and also goes into the deck name and each front. Seed 3 gives the
// deck "Import 3", and its card 17 has a front ending in " #3-17", so fronts differ within a
// bundle and between bundles of different seeds.
ImportBundle importBundle(int size, unsigned seed)
{
    bench::Corpus corpus(seed);
    ImportBundle bundle{.deck = {.name = QStringLiteral("Import %1").arg(seed)}};
    for (int i = 0; i < size; ++i) {
        CardFields fields;
        fields.set("front", corpus.phrase(2, 6) + QStringLiteral(" #%1-%2").arg(seed).arg(i));
        fields.set("back", corpus.phrase(2, 6));
        bundle.cards.append(ImportCardSpec{"basic", fields, decodeTags(corpus.tagsJson())});
    }
    return bundle;
}

// The rows an import writes, written with plain sqlite3 under the app's connection settings:
// each card with its search text, its trigram row and its tag rows, and one outbox row
// per card with its payload.
void baselineImport(benchmark::State &state)
{
    // Incremented before use, so the first bundle has seed 1001, well apart from the seeds of
    // applyImport, which begin at 1.
    unsigned seed = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        // The same starting point as the app's import: a copy of the 100,000-card account.
        QTemporaryDir dir;
        QFile::copy(theAccount().path, dir.filePath("baseline.sqlite"));
        const ImportBundle bundle = importBundle(importSize, ++seed);
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath("baseline.sqlite").toUtf8().constData(), &db);
        for (const char *setting : connectionSettings)
            sqlite3_exec(db, setting, nullptr, nullptr, nullptr);
        // The schema's stage trigger calls it.
        sqlite3_create_function(
            db, "card_stage", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
            [](sqlite3_context *context, int, sqlite3_value **values) {
                // For an SQL NULL sqlite3_value_text returns a null pointer; it is staged as empty
                // text below.
                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
                sqlite3_result_int64(context, std::int64_t(cardStageOf(QString::fromUtf8(text ? text : ""))));
            },
            nullptr, nullptr);
        RandomUuidSource uuids;
        state.ResumeTiming();

        // One transaction spans the whole bundle. Without it every insert would commit by itself,
        // and the figure would mostly measure commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *card = nullptr, *trigrams = nullptr, *tag = nullptr, *outbox = nullptr;
        const auto prepare = [db](const char *sql, sqlite3_stmt **statement) {
            if (sqlite3_prepare_v2(db, sql, -1, statement, nullptr) != SQLITE_OK)
                qFatal("the baseline cannot prepare %s: %s", sql, sqlite3_errmsg(db));
        };
        // Thirteen columns but nine parameters: deck, type, media and version are literals. The
        // nine are bound by position from the values array in the loop, so the two must change
        // together.
        prepare("INSERT INTO cards (account_id, id, deck_id, card_type, fields_json, tags_json, media_json, "
                "version, sched_json, due, created_at, updated_at, search_text) "
                "VALUES (?, ?, 'deck', 'basic', ?, ?, '[]', 0, ?, ?, ?, ?, ?)",
                &card);
        prepare("INSERT INTO card_search_trigrams (rowid, search_text) VALUES (?, ?)", &trigrams);
        prepare("INSERT INTO card_tags (account_id, card_id, tag, tag_lower) VALUES (?, ?, ?, ?)", &tag);
        prepare("INSERT INTO outbox_ops (account_id, operation_id, device_id, client_sequence, entity_type, "
                "entity_id, action, base_version, payload_json, dependencies_json, status, attempts, "
                "created_at) VALUES (?, ?, 'bench-device', ?, 'card', ?, 'upsert', 0, ?, '[]', 'pending', 0, ?)",
                &outbox);
        const QByteArray acc = account.toUtf8(), now = "2024-05-01T09:30:00.000Z",
                         fresh = R"({"algorithm":"sm2","interval":0.0,"ease":2.5,"reps":0,"lapses":0})";
        std::int64_t sequence = 0;
        for (const ImportCardSpec &spec : bundle.cards) {
            const QByteArray id = uuids.next().toUtf8();
            // The JSON is joined by hand without escaping, which holds only while the corpus text
            // and tags contain no quotes or backslashes.
            const QString fieldsJson = "{\"front\":\"" + *spec.fields.get("front") + "\",\"back\":\"" +
                                       *spec.fields.get("back") + "\"}";
            const QString tagsJson = "[\"" + spec.tags.join("\",\"") + "\"]";
            // SQLITE_STATIC tells SQLite not to copy bound text, so these arrays must live until
            // the statements have been stepped. Each statement gets fresh bindings before its next
            // step, so no step reads a pointer from an earlier card.
            const QByteArray f = fieldsJson.toUtf8(), t = tagsJson.toUtf8(),
                             search = cardSearchText(fieldsJson, tagsJson).toUtf8();
            // In the order of the question marks of the card insert: values[4], the fresh
            // schedule, becomes parameter 5, sched_json, and the three timestamps after it fill
            // due, created_at and updated_at.
            const QByteArray values[] = {acc, id, f, t, fresh, now, now, now, search};
            for (int i = 0; i < 9; ++i)
                sqlite3_bind_text(card, i + 1, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
            if (sqlite3_step(card) != SQLITE_DONE)
                qFatal("the baseline import failed: %s", sqlite3_errmsg(db));
            sqlite3_reset(card);
            // The trigram row takes the rowid of its card. It has to be read here, straight after
            // the card's insert, because the inserts that follow change what
            // sqlite3_last_insert_rowid returns.
            sqlite3_bind_int64(trigrams, 1, sqlite3_last_insert_rowid(db));
            sqlite3_bind_text(trigrams, 2, search.constData(), int(search.size()), SQLITE_STATIC);
            sqlite3_step(trigrams);
            sqlite3_reset(trigrams);
            // The pair holds the lower-case form first, while the table has the tag as written
            // first, so parameter 3 takes w and parameter 4 takes l.
            for (const auto &[lower, written] : indexableTags(tagsJson)) {
                const QByteArray l = lower.toUtf8(), w = written.toUtf8();
                sqlite3_bind_text(tag, 1, acc.constData(), int(acc.size()), SQLITE_STATIC);
                sqlite3_bind_text(tag, 2, id.constData(), int(id.size()), SQLITE_STATIC);
                sqlite3_bind_text(tag, 3, w.constData(), int(w.size()), SQLITE_STATIC);
                sqlite3_bind_text(tag, 4, l.constData(), int(l.size()), SQLITE_STATIC);
                sqlite3_step(tag);
                sqlite3_reset(tag);
            }
            // The fields and tags are already JSON, so they are spliced in without quotes of their
            // own.
            const QByteArray operationId = uuids.next().toUtf8(),
                             payload = "{\"deck_id\":\"deck\",\"card_type\":\"basic\",\"fields\":" + f +
                                       ",\"tags\":" + t + "}";
            sqlite3_bind_text(outbox, 1, acc.constData(), int(acc.size()), SQLITE_STATIC);
            sqlite3_bind_text(outbox, 2, operationId.constData(), int(operationId.size()), SQLITE_STATIC);
            sqlite3_bind_int64(outbox, 3, ++sequence);
            sqlite3_bind_text(outbox, 4, id.constData(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_text(outbox, 5, payload.constData(), int(payload.size()), SQLITE_STATIC);
            sqlite3_bind_text(outbox, 6, now.constData(), int(now.size()), SQLITE_STATIC);
            sqlite3_step(outbox);
            sqlite3_reset(outbox);
        }
        // Finalized before the close below: sqlite3_close refuses to close a connection that still
        // has open statements.
        for (sqlite3_stmt *statement : {card, trigrams, tag, outbox})
            sqlite3_finalize(statement);

        // Still inside the timed part, as the commit belongs to the cost of an import; only the
        // close is left out.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        // The timer has to be running again when the iteration ends, since the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    // This kind of counter is multiplied by the iterations and divided by the elapsed time: three
    // iterations in 1.5 s give 10,000 * 3 / 1.5 = 20,000 cards per second.
    state.counters["cards_per_s"] = benchmark::Counter(double(importSize), benchmark::Counter::kIsIterationInvariantRate);
}

// Each iteration adds another bundle to the shared account, which therefore grows by 10,000 cards
// a time. Building the bundle is not timed.
void applyImport(benchmark::State &state)
{
    Repository &repository = *theAccount().repository;
    unsigned seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ImportBundle bundle = importBundle(importSize, ++seed);
        state.ResumeTiming();
        const ImportOutcome outcome = wait(repository.applyImport(account, bundle));
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["cards_per_s"] = benchmark::Counter(double(importSize), benchmark::Counter::kIsIterationInvariantRate);
}

void recordReview(benchmark::State &state)
{
    Account &a = theAccount();
    int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Steps through the account in strides of 7919 so that neighbouring iterations touch
        // distant cards: with 100,000 cards, index 1 is card-0007919 and index 13 is 102,947 %
        // 100,000, card-0002947. The row is read again each time, so a card met before is rated
        // from its current state.
        const CardRow card = *a.store->cardById(account, QStringLiteral("card-%1").arg((index++ * 7919) % cardCount, 7, 10, QChar('0')));
        state.ResumeTiming();
        benchmark::DoNotOptimize(wait(a.repository->recordReview(account, card, 3)));
    }
}

void dueCards(benchmark::State &state)
{
    Store &store = *theAccount().store;
    // A fixed instant, so the cards that count as due do not depend on the day the benchmark is
    // run.
    const QString now = formatTimestamp(QDateTime(QDate(2024, 7, 1), QTime(0, 0), Qt::UTC));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.dueCards(account, now));
}

void dueCardCount(benchmark::State &state)
{
    Store &store = *theAccount().store;
    // At the day's end: the count walks all of today's cards.
    const QString now = formatTimestamp(QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59, 999), Qt::UTC));
    std::int64_t count = 0;
    for (auto _ : state)
        count = store.dueCardCount(account, now);
    state.counters["due"] = double(count);
}

// Opening a deck: its first page, then the whole list the live query keeps in step.
void deckCardsNewestFirst(benchmark::State &state, QString deckId, std::optional<int> limit)
{
    Store &store = *theAccount().store;
    std::size_t count = 0;
    for (auto _ : state)
        count = store.cardsByDeckNewestFirst(account, deckId, limit).size();
    // At most 60 when a limit was given, the whole deck when it was not.
    state.counters["cards"] = double(count);
}

void cardCountsByDeck(benchmark::State &state)
{
    Store &store = *theAccount().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.cardCountsByDeck(account));
}

// The search screen's tag chips: every tag of the account with its card count.
void tagCounts(benchmark::State &state)
{
    Store &store = *theAccount().store;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.tagCounts(account));
}

// The whole statistics block read from nothing: the buckets of every day, the forecast and
// the card states.
void statisticsFromNothing(benchmark::State &state, std::optional<QString> deck)
{
    Store &store = *theAccount().store;
    std::size_t days = 0;
    for (auto _ : state) {
        // Made anew inside the loop. The reader fills it and goes on from what it holds, so one
        // kept across iterations would turn all but the first into the cheaper refresh.
        ReviewHistory history;
        benchmark::DoNotOptimize(readStudyStatistics(store, {account, deck, statisticsNow, statisticsZone}, history));
        days = history.days.size();
    }
    state.counters["days"] = double(days);
}

// A rating, then the refresh that goes on from what was summed.
void statisticsAfterOneRating(benchmark::State &state)
{
    Store &store = *theAccount().store;
    const StudyQuery query{account, std::nullopt, statisticsNow, statisticsZone};
    ReviewHistory history;
    // The full read happens once, before the loop, so that each timed read only has to take in the
    // rating just logged.
    readStudyStatistics(store, query, history);
    // Repetitions go on numbering: every rating is a new review.
    static int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Logged with the timer paused, leaving only the refresh in the figure. The review is
        // dated a minute before the query's present, so it falls inside the history being read.
        store.logOwnReview(account, {.operationId = QStringLiteral("bench-rating-%1").arg(index),
                                     .cardId = QStringLiteral("card-%1").arg(index % cardCount, 7, 10, QChar('0')),
                                     .deckId = bench::Corpus::deckName(0),
                                     .rating = 3,
                                     .reviewedAt = formatTimestamp(statisticsNow.addSecs(-60)),
                                     .algorithm = QStringLiteral("fsrs")});
        ++index;
        state.ResumeTiming();
        benchmark::DoNotOptimize(readStudyStatistics(store, query, history));
    }
}

// The console's report, and each figure's median (or mean of its iterations, unrepeated)
// written to the growth table.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A benchmark with repetitions arrives as several aggregates, of which only the median
            // is kept. The imports run once and arrive as a plain run, whose time is the mean of
            // its iterations.
            const bool repeated = run.run_type == Run::RT_Aggregate;
            if (repeated && run.aggregate_name != "median")
                continue;
            // A single repetition out of several is left out, as the median stands for it.
            if (!repeated && run.repetitions > 1)
                continue;
            // function_name is the registered name without suffixes such as the iteration count,
            // and it is what the figure is recorded under. The adjusted time is in the benchmark's
            // own unit, so "ms" is right only because every registration in main() sets
            // milliseconds.
            bench::recordFigure(cardCount, QString::fromStdString(run.run_name.function_name), run.GetAdjustedRealTime(),
                                "ms");
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before everything that depends on the size: the account copy, the choice of large-deck
    // benchmarks and the recorded figures.
    cardCount = bench::takeCardsArgument(argc, argv, cardCount);
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "an account of %d cards and %d reviews a card\n", cardCount, bench::reviewsPerCard);
    sharedAccount = std::make_unique<Account>();
    // The size of the kept file, not of the working copy that the benchmarks write to.
    bench::recordFigure(cardCount, QStringLiteral("database file"),
                        double(QFileInfo(bench::benchAccountFile(cardCount)).size()) / (1024.0 * 1024.0), "MiB");

    // Sets the unit that FigureReporter takes for granted, and five repetitions of which only the
    // aggregates are reported.
    const auto median = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    median(benchmark::RegisterBenchmark("search: rare substring", searchBench, QString("zebrafish"), QStringList{}));
    median(benchmark::RegisterBenchmark("search: common substring", searchBench, QString("er"), QStringList{}));
    median(benchmark::RegisterBenchmark("search: common 3+ letters", searchBench, QString("ater"), QStringList{}));
    median(benchmark::RegisterBenchmark("search: Cyrillic capitals", searchBench, QString("ПРИВЕТ"), QStringList{}));
    median(benchmark::RegisterBenchmark("search: two tags", searchBench, QString(), QStringList{"food", "a1"}));
    median(benchmark::RegisterBenchmark("search: text and tag", searchBench, QString("water"), QStringList{"a1"}));
    median(benchmark::RegisterBenchmark("due count", dueCardCount));
    median(benchmark::RegisterBenchmark("due cards (the first 100)", dueCards));
    median(benchmark::RegisterBenchmark("tag counts", tagCounts));
    median(benchmark::RegisterBenchmark("deck counts", cardCountsByDeck));
    // Benchmarks run in the order they are registered. From here on some of them write to the
    // shared account, so moving a read across this line changes the data it is measured on.
    median(benchmark::RegisterBenchmark("record a review", recordReview));
    const QString small = bench::Corpus::deckName(0), large = bench::Corpus::deckName(1);
    median(benchmark::RegisterBenchmark("deck of 10,000: first page", deckCardsNewestFirst, small, std::optional(deckFirstPage)));
    median(benchmark::RegisterBenchmark("deck of 10,000: whole list", deckCardsNewestFirst, small, std::nullopt));
    // Smaller accounts have no such deck, so the pair is registered only where it exists.
    if (bench::hasLargeDeck(cardCount)) {
        median(benchmark::RegisterBenchmark("deck of 100,000: first page", deckCardsNewestFirst, large, std::optional(deckFirstPage)));
        median(benchmark::RegisterBenchmark("deck of 100,000: whole list", deckCardsNewestFirst, large, std::nullopt));
    }
    median(benchmark::RegisterBenchmark("statistics: account from nothing", statisticsFromNothing, std::nullopt));
    median(benchmark::RegisterBenchmark("statistics: deck from nothing", statisticsFromNothing, std::optional(small)));
    median(benchmark::RegisterBenchmark("statistics: after one rating", statisticsAfterOneRating));
    // The iterations are fixed because each one enlarges the account; a number chosen by the
    // library would vary the amount of data from run to run. Real time is used so that the waiting
    // inside wait() counts towards the rate.
    benchmark::RegisterBenchmark("import 10,000 cards into the account", applyImport)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("baseline: plain sqlite3 import of 10,000", baselineImport)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // As a global it would otherwise live until after main() returns, by which time the
    // application object is gone.
    sharedAccount.reset();
    return 0;
}
