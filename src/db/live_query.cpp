/*
 * Reruns a query after a change to its tables and announces each outcome. The constructor
 * subscribes to the database's signal, `start` queues the first run, and both lead to `refresh`,
 * which awaits `fetch` and emits `updated` or `failed`. Two flags keep a single run going at a
 * time.
 */
#include "db/live_query.h"

#include "platform/detached.h"

namespace mnemara {

LiveQueryBase::LiveQueryBase(AppDatabase &database, QSet<QString> tables)
    : database_(database), tables_(std::move(tables))
{
    connect(&database_, &AppDatabase::tablesChanged, this, [this](const QSet<QString> &changed) {
        if (changed.intersects(tables_)) {
            runDetached(refresh());
        }
    });
}

void LiveQueryBase::start()
{
    // The first run starts from the event loop: a result that is ready at once must not be
    // announced before the creator has had a chance to connect to `updated`.
    QMetaObject::invokeMethod(this, [this] { runDetached(refresh()); }, Qt::QueuedConnection);
}

QCoro::Task<> LiveQueryBase::refresh()
{
    // Three changes during one run set the same flag, so they cost one further run, not three.
    if (running_) {
        dirty_ = true;
        co_return;
    }
    running_ = true;
    QPointer<LiveQueryBase> self(this);
    do {
        // Cleared before the fetch, so a change that arrives during the await is seen by the loop
        // condition.
        dirty_ = false;
        bool stored = false;
        QString error;
        try {
            auto fetched = fetch();
            stored = co_await fetched;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The object may have been destroyed during the await, so this check comes before members
        // are touched again.
        if (!self)
            co_return;
        if (stored)
            Q_EMIT updated();
        else if (!error.isEmpty())
            Q_EMIT failed(error);
    } while (dirty_);
    running_ = false;
}

std::shared_ptr<DeckListQuery> watchDecks(AppDatabase &database, const QString &account)
{
    // The account is captured by value because the query runs later on the worker, once per
    // refresh.
    return std::make_shared<DeckListQuery>(database, QSet<QString>{QStringLiteral("decks")},
                                           [account](Store &store) { return store.allDecks(account); });
}

std::shared_ptr<CardListQuery> watchCardsByDeck(AppDatabase &database, const QString &account, const QString &deckId)
{
    return std::make_shared<CardListQuery>(database, QSet<QString>{QStringLiteral("cards")},
                                           [account, deckId](Store &store) {
                                               return store.cardsByDeckNewestFirst(account, deckId);
                                           });
}

} // namespace mnemara
