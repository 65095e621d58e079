/*
 * Brings the database file to the current schema and repairs the structures derived from it. The
 * stored `user_version` decides whether everything is created, upgrade steps run or nothing
 * happens. Derived structures are checked separately by name. They index and count the base
 * tables, so those must be up to date first, and filling card_stages needs the `card_stage`
 * function on the connection.
 */
#include "db/migrations.h"

#include "db/schema.h"
#include "db/store.h"

#include <QStringList>

#include <algorithm>

#include <string>

namespace mnemara {

namespace {

// Copied into a string because a string_view need not end in a null character, which `exec` needs.
void run(Store &store, std::string_view sql)
{
    store.db().exec(std::string(sql).c_str());
}

void createAll(Store &store)
{
    for (const std::string_view statement : schema::creationOrder)
        run(store, statement);
}

// The steps add up and run oldest first: a file at version 4 skips the first three blocks and runs
// the last two, while one at version 1 runs all five.
void upgradeFrom(Store &store, int version)
{
    if (version < 2) {
        run(store, schema::addReviewOpsAttempts);
        run(store, schema::idxCardsAccountDue);
        run(store, schema::idxCardsAccountDeck);
        run(store, schema::idxOutboxAccountStatus);
        run(store, schema::idxReviewOpsAccountStatus);
    }
    if (version < 3) {
        run(store, schema::addCardsSearchText);
        run(store, schema::cardTags);
        run(store, schema::idxCardTagsAccountTag);
        // Comes after the search_text column and the card_tags table have been added.
        store.rebuildSearchIndex();
    }
    if (version < 4) {
        run(store, schema::addDecksLanguage);
        run(store, schema::addDecksTranslationLanguage);
    }
    if (version < 5) {
        run(store, schema::addOutboxBasePayload);
        run(store, schema::conflicts);
    }
    if (version < 6) {
        run(store, schema::reviewLog);
        run(store, schema::idxReviewLogCard);
        run(store, schema::idxReviewLogArrival);
        run(store, schema::fillReviewLogFromReviewOps);
        run(store, schema::addSyncStatesReviewCursor);
    }
}

} // namespace

void bringSchemaUpToDate(Store &store)
{
    // SQLite reports 0 for a file whose version was never set, which is how a new file is
    // recognised below.
    const int version = store.userVersion();
    if (version == schema::currentVersion)
        return;
    if (version > schema::currentVersion) {
        throw StoreError(0, "the database file was written by a newer version of Mnemara (schema " +
                                std::to_string(version) + ")");
    }
    store.transaction([&] {
        if (version == 0)
            createAll(store);
        else
            upgradeFrom(store, version);
        // The version is stored in the same transaction as the changes, so a rollback takes back
        // both.
        run(store, "PRAGMA user_version = " + std::to_string(schema::currentVersion));
    });
}

void ensureDerivedStructures(Store &store)
{
    Statement &present = store.db().prepare("SELECT name FROM sqlite_master");
    QStringList names;
    while (present.step())
        names << present.text(0);
    present.reset();
    const auto exists = [&](const char *name) { return names.contains(QLatin1String(name)); };
    std::vector<const schema::DerivedStructure *> missing;
    // A table counts as missing when one of its triggers is gone: without `due_days_delete`,
    // due_days is rebuilt even though it exists. Entries without triggers are judged by name
    // alone.
    for (const schema::DerivedStructure &structure : schema::derivedStructures)
        if (!exists(structure.name) || !std::all_of(structure.triggers.begin(), structure.triggers.end(), exists))
            missing.push_back(&structure);
    if (missing.empty())
        return;
    store.transaction([&] {
        // Only tables with triggers can be both listed here and present. Their surviving triggers
        // sit on cards or card_tags, so the drop leaves them and IF NOT EXISTS skips them.
        for (const schema::DerivedStructure *structure : missing) {
            // A table that missed writes while a trigger of it was gone.
            if (exists(structure->name))
                run(store, "DROP TABLE \"" + std::string(structure->name) + '"');
            for (std::string_view statement : structure->create)
                run(store, statement);
        }
    });
}

} // namespace mnemara
