#pragma once

#include "domain/deck_rules.h"
#include "domain/json_import.h"
#include "domain/models.h"
#include "domain/scheduler.h"
#include "domain/study_statistics.h"
#include "records/record_gone.h"
#include "records/rows.h"
#include "db/search_index.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mnemara {

class AppDatabase;
class Clock;
class Store;
class UuidSource;

// A local version a conflict kept, as the person takes it back: a deck, or a card with the
// deck it was in here (none when that is unknown); a deleted deck brings the cards edited
// here with it. `keptAt` is the conflict's time: a conflict kept again since is another one.
struct KeptEdit {
    QString entityType;
    QString entityId;
    QString keptAt;
    std::optional<DeckRow> deck;
    std::optional<CardRow> card;
    std::vector<CardRow> deckCards;
};

// Turns the user's changes into stored rows. Every change of a deck or card is written in
// one transaction with its outbox operation; every review with its review-log row. It
// works for the account given on each call and holds no account state of its own.
//
// The work of each operation runs as one unit on the database worker: the reads that plan
// it, the client sequence it takes, and the writes, so nothing can slip in between. A row
// handed in by a caller names its record; the unit reads the record afresh and applies
// only the change, so that an older copy held by a screen never overwrites what a sync or
// the server's audio job stored meanwhile.
class Repository {
public:
    using DeviceIdSource = std::function<QCoro::Task<QString>()>;
    using ProfileSource = std::function<SchedulerProfile()>;

    Repository(std::shared_ptr<AppDatabase> database, DeviceIdSource deviceId, std::shared_ptr<const Clock> clock,
               ProfileSource profile, std::shared_ptr<UuidSource> uuids);
    ~Repository();

    QCoro::Task<QString> createDeck(QString account, QString name, QString description, QString language,
                                    QString translationLanguage);
    // Fails with RecordGone when the deck is no longer stored.
    QCoro::Task<> updateDeck(QString account, DeckRow deck, QString name, QString description, QString color,
                             QString language, QString translationLanguage);
    // A conflict kept for the deck or its cards ends with them.
    QCoro::Task<> deleteDeck(QString account, DeckRow deck);
    // Creates a card when `existing` is none, else edits it; returns the card id. The given
    // fields replace those of the stored card, the others stay. Fails with
    // CardValidationException, or RecordGone when the edited card is no longer stored.
    QCoro::Task<QString> saveCard(QString account, QString deckId, std::optional<CardRow> existing,
                                  CardFields fields, QStringList tags, QString cardType);
    // A conflict kept for the card ends with it.
    QCoro::Task<> deleteCard(QString account, CardRow card);
    // Ends a conflict (nothing when it ended already, or was kept again since `kept` was
    // read). Without `takeLocal` the server's version stays. With it, an entity still stored
    // gets the kept content as a new edit on its current version; a deleted one comes back
    // under a new id: a card in its deck, or in a deck of the same name, or in that deck
    // brought back; a deck with its kept cards, into a deck of the same name when there is
    // one. Fails with RecordGone when a deleted card's deck is not known.
    QCoro::Task<> settleConflict(QString account, KeptEdit kept, bool takeLocal);
    // A review as it was stored: its operation, and the card's due time before it (what an
    // undo gives back with the schedule the operation keeps).
    struct RecordedReview {
        QString operationId;
        QString earlierDue;
    };
    // Schedules the card from its stored state and logs the review; none when the card is
    // no longer stored (nothing is written). Fails with SchedStateError when the stored
    // state cannot be read.
    QCoro::Task<std::optional<RecordedReview>> recordReview(QString account, CardRow card, int rating);

    QCoro::Task<std::vector<CardRow>> due(QString account, std::optional<QString> deckId = std::nullopt);
    QCoro::Task<std::int64_t> dueCount(QString account, std::optional<QString> deckId = std::nullopt);  // 0 … 100
    QCoro::Task<std::vector<CardRow>> search(QString account, QString query, QStringList tags);
    // Every card of the deck, in the store's order.
    QCoro::Task<std::vector<CardRow>> deckCards(QString account, QString deckId);
    QCoro::Task<std::vector<TagCount>> tags(QString account);
    QCoro::Task<std::int64_t> failedOperationCount(QString account);
    // The statistics of the account or one deck now, by the days of `zone`, going on from
    // `history` (see readStudyStatistics).
    QCoro::Task<StudyReport> studyStatistics(QString account, std::optional<QString> deckId, QTimeZone zone,
                                             ReviewHistory history);

    QCoro::Task<ImportPlan> planImport(QString account, ImportBundle bundle);
    // `progress` hears (cards stored, of how many) after each thousand cards, on the
    // database's worker thread (the import is one transaction there).
    using ImportProgress = std::function<void(int stored, int total)>;
    QCoro::Task<ImportOutcome> applyImport(QString account, ImportBundle bundle, ImportProgress progress = {});
    // Re-queues every rejected operation under a new id.
    QCoro::Task<> retryFailedOperations(QString account);

    std::shared_ptr<const Scheduler> schedulerFor(const SchedState &state) const;
    // Interval in days for the ratings 1–4, now. Throws SchedStateError for a broken state.
    std::array<double, 4> previewIntervals(const CardRow &card) const;

    static constexpr std::int64_t dueCountCap = 100;

private:
    struct Sequencer;
    struct DuplicateKeys;
    struct Context;
    QCoro::Task<Context> context();
    template <typename Work>
    auto write(QString account, const Context &ctx, Work work);

    std::shared_ptr<AppDatabase> database_;
    DeviceIdSource deviceId_;
    std::shared_ptr<const Clock> clock_;
    ProfileSource profile_;
    std::shared_ptr<UuidSource> uuids_;
    // Used only on the database worker.
    std::shared_ptr<Sequencer> sequencer_;
    std::shared_ptr<DuplicateKeys> duplicateKeys_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
