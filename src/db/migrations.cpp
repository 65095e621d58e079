#include "db/migrations.h"

#include "db/schema.h"
#include "db/store.h"

#include <QStringList>

#include <string>

namespace mnemara {

namespace {

void run(Store &store, std::string_view sql)
{
    store.db().exec(std::string(sql).c_str());
}

void createAll(Store &store)
{
    for (const std::string_view statement : schema::creationOrder)
        run(store, statement);
}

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
        store.rebuildSearchIndex();
    }
    if (version < 4) {
        run(store, schema::addDecksLanguage);
        run(store, schema::addDecksTranslationLanguage);
    }
}

} // namespace

void bringSchemaUpToDate(Store &store)
{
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
        run(store, "PRAGMA user_version = " + std::to_string(schema::currentVersion));
    });
}

void ensureDerivedStructures(Store &store)
{
    Statement &present = store.db().prepare(
        "SELECT name FROM sqlite_master WHERE name IN ('card_search_trigrams', 'idx_cards_account_updated')");
    QStringList names;
    while (present.step())
        names << present.text(0);
    present.reset();
    if (names.size() == 2)
        return;
    store.transaction([&] {
        if (!names.contains(QStringLiteral("card_search_trigrams"))) {
            run(store, schema::cardSearchTrigrams);
            run(store, schema::fillCardSearchTrigrams);
        }
        if (!names.contains(QStringLiteral("idx_cards_account_updated")))
            run(store, schema::idxCardsAccountUpdated);
    });
}

} // namespace mnemara
