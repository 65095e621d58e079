#pragma once

#include "db/app_database.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace mnemara {

// A query that runs again whenever a committed write changes a table it reads. Results
// arrive on the UI thread through `updated`. Changes that arrive while the query runs
// lead to one more run afterwards. Destroying the object stops it; share it through a
// shared_ptr so that it stops when its last listener lets go.
class LiveQueryBase : public QObject {
    Q_OBJECT

public:
    ~LiveQueryBase() override = default;

Q_SIGNALS:
    void updated();
    void failed(const QString &error);

protected:
    LiveQueryBase(AppDatabase &database, QSet<QString> tables);
    AppDatabase &database() const { return database_; }
    void start();
    // Runs the query and keeps its result; false when this object went away meanwhile.
    virtual QCoro::Task<bool> fetch() = 0;

private:
    QCoro::Task<> refresh();

    AppDatabase &database_;
    QSet<QString> tables_;
    bool running_ = false;
    bool dirty_ = false;
};

template <typename T>
class LiveQuery final : public LiveQueryBase {
public:
    LiveQuery(AppDatabase &database, QSet<QString> tables, std::function<T(Store &)> query)
        : LiveQueryBase(database, std::move(tables)), query_(std::move(query))
    {
        start();
    }

    // None until the first run has finished.
    const std::optional<T> &value() const { return value_; }

private:
    QCoro::Task<bool> fetch() override
    {
        QPointer<LiveQueryBase> self(this);
        auto running = database().run(query_);
        T result = co_await running;
        if (!self)
            co_return false;
        value_ = std::move(result);
        co_return true;
    }

    std::function<T(Store &)> query_;
    std::optional<T> value_;
};

using DeckListQuery = LiveQuery<std::vector<DeckRow>>;
using CardListQuery = LiveQuery<std::vector<CardRow>>;

// The account's decks by name, live.
std::shared_ptr<DeckListQuery> watchDecks(AppDatabase &database, const QString &account);
// The cards of a deck, newest first, live.
std::shared_ptr<CardListQuery> watchCardsByDeck(AppDatabase &database, const QString &account,
                                                const QString &deckId);

} // namespace mnemara
