#include "db/store.h"

#include "db/connection/connection_io.h"
#include "db/migrations.h"
#include "db/row_codec.h"
#include "db/search_index.h"

#include <QScopeGuard>

namespace mnemara {

Store::Store(std::unique_ptr<LazyConnection> connection, ChangeSink onTablesChanged)
    : connection_(std::move(connection)), onTablesChanged_(std::move(onTablesChanged))
{
}

Store::~Store() = default;

SqliteConnection &Store::db()
{
    if (opening_)
        return *opening_;
    return connection_->get([this](SqliteConnection &fresh) {
        opening_ = &fresh;
        const auto done = qScopeGuard([this] { opening_ = nullptr; });
        bringSchemaUpToDate(*this);
    });
}

void Store::noteChanged(const QString &table)
{
    changed_.insert(table);
    if (depth_ == 0)
        deliverChanges();
}

void Store::deliverChanges()
{
    if (changed_.isEmpty())
        return;
    const QSet<QString> tables = std::exchange(changed_, {});
    if (onTablesChanged_)
        onTablesChanged_(tables);
}

namespace {
std::string savepointName(int depth) { return "nested_" + std::to_string(depth); }
} // namespace

void Store::begin()
{
    if (depth_ == 0) {
        db().exec("BEGIN IMMEDIATE");
    } else {
        db().exec(("SAVEPOINT " + savepointName(depth_)).c_str());
        changedAtSavepoint_.push_back(changed_);
    }
    ++depth_;
}

void Store::commit()
{
    if (depth_ == 1) {
        db().exec("COMMIT");
        depth_ = 0;
        deliverChanges();
    } else {
        db().exec(("RELEASE " + savepointName(depth_ - 1)).c_str());
        changedAtSavepoint_.pop_back();
        --depth_;
    }
}

void Store::rollback()
{
    if (depth_ == 1) {
        depth_ = 0;
        changed_.clear();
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
        db().exec(("ROLLBACK TO " + name).c_str());
        db().exec(("RELEASE " + name).c_str());
    }
}

int Store::userVersion()
{
    Statement &s = db().prepare("PRAGMA user_version;");
    s.step();
    const int version = int(s.integer(0));
    s.reset();
    return version;
}

void Store::indexCard(const CardRow &row)
{
    CardRow indexed = row;
    indexed.searchText = cardSearchText(row.fieldsJson, row.tagsJson);

    Statement &upsert = db().prepare(std::string("INSERT OR REPLACE INTO cards (") + rowcodec::cardColumns +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    rowcodec::bindRow(upsert, indexed);
    upsert.run();
    noteChanged(QStringLiteral("cards"));

    db().prepare("DELETE FROM card_tags WHERE account_id = ? AND card_id = ?").bindAll(row.accountId, row.id).run();
    Statement &insertTag = db().prepare(
        "INSERT INTO card_tags (account_id, card_id, tag, tag_lower) VALUES (?, ?, ?, ?) "
        "ON CONFLICT (account_id, card_id, tag_lower) DO UPDATE SET tag = excluded.tag");
    for (const auto &[lower, tag] : indexableTags(row.tagsJson)) {
        insertTag.reset();
        insertTag.bindAll(row.accountId, row.id, tag, lower).run();
    }
    noteChanged(QStringLiteral("card_tags"));
}

std::vector<CardRow> Store::allCardsOfAllAccounts()
{
    Statement &s = db().prepare(std::string("SELECT ") + rowcodec::cardColumns + " FROM cards");
    std::vector<CardRow> cards;
    while (s.step())
        cards.push_back(rowcodec::readCard(s));
    s.reset();
    return cards;
}

void Store::rebuildSearchIndex()
{
    // Read everything first: re-writing rows while a SELECT walks the same table could
    // visit replaced rows twice.
    for (const CardRow &card : allCardsOfAllAccounts())
        indexCard(card);
}

} // namespace mnemara
