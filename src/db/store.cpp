/*
 * Opens the database on first use and tracks nested transactions, so that table changes noted
 * inside one reach the sink after the outermost commit. depth_ picks between a real transaction
 * and a savepoint; the two savepoint vectors gain an entry per nested begin and lose it in the
 * matching commit or rollback.
 */
#include "db/store.h"

#include "db/connection/connection_io.h"
#include "db/connection/connection_settings.h"
#include "db/migrations.h"

#include <QScopeGuard>

namespace mnemara {

Store::Store(std::unique_ptr<LazyConnection> connection, ChangeSink onTablesChanged)
    : connection_(std::move(connection)), onTablesChanged_(std::move(onTablesChanged))
{
}

Store::~Store() = default;

SqliteConnection &Store::db()
{
    // Schema setup is handed this store while get() is still running, so a db() call from there
    // must receive the connection being opened.
    if (opening_)
        return *opening_;
    return connection_->get([this](SqliteConnection &fresh) {
        opening_ = &fresh;
        const auto done = qScopeGuard([this] { opening_ = nullptr; });
        applyConnectionSettings(fresh);
        bringSchemaUpToDate(*this);
        ensureDerivedStructures(*this);
        searchStructuresReady_ = true;
    });
}

void Store::noteChanged(const QString &table)
{
    changed_.insert(table);
    if (table == QLatin1String("cards"))
        ++cardWrites_;
    if (depth_ == 0)
        deliverChanges();
}

void Store::deliverChanges()
{
    if (changed_.isEmpty())
        return;
    // Emptied before the call, so changes noted by the sink itself collect in a fresh set.
    const QSet<QString> tables = std::exchange(changed_, {});
    if (onTablesChanged_)
        onTablesChanged_(tables);
}

namespace {
std::string savepointName(int depth) { return "nested_" + std::to_string(depth); }
} // namespace

void Store::begin()
{
    // Prepared once and reused: every write of the app opens a transaction.
    if (depth_ == 0) {
        db().prepare("BEGIN IMMEDIATE").run();
    } else {
        db().prepare("SAVEPOINT " + savepointName(depth_)).run();
        changedAtSavepoint_.push_back(changed_);
        pendingTrigramsAtSavepoint_.push_back(pendingTrigrams_.size());
    }
    ++depth_;
}

void Store::commit()
{
    if (depth_ == 1) {
        flushTrigrams();
        db().prepare("COMMIT").run();
        // Lowered only after COMMIT succeeds: if it throws, rollback() still sees depth 1 and
        // undoes the whole transaction.
        depth_ = 0;
        deliverChanges();
    } else {
        // The second level opened nested_1 at depth 1 and now stands at depth 2, hence the minus
        // one.
        db().prepare("RELEASE " + savepointName(depth_ - 1)).run();
        changedAtSavepoint_.pop_back();
        pendingTrigramsAtSavepoint_.pop_back();
        --depth_;
    }
}

void Store::rollback()
{
    if (depth_ == 1) {
        depth_ = 0;
        changed_.clear();
        pendingTrigrams_.clear();
        try {
            db().exec("ROLLBACK");
        } catch (const StoreError &) {
            // SQLite has already rolled back (a failed COMMIT, for one); nothing is left to undo.
        }
    } else {
        const std::string name = savepointName(depth_ - 1);
        --depth_;
        changed_ = changedAtSavepoint_.back();
        changedAtSavepoint_.pop_back();
        pendingTrigrams_.resize(pendingTrigramsAtSavepoint_.back());
        pendingTrigramsAtSavepoint_.pop_back();
        db().exec(("ROLLBACK TO " + name).c_str());
        // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE removes it.
        db().exec(("RELEASE " + name).c_str());
    }
}

int Store::userVersion()
{
    Statement &s = db().prepare("PRAGMA user_version;");
    s.step();
    const int version = int(s.integer(0));
    // Ends the read, which a stepped statement could otherwise keep open.
    s.reset();
    return version;
}

} // namespace mnemara
