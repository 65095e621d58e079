#pragma once

#include "db/live_query.h"
#include "state/keyed_list_model.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace mnemara {

struct KeptEdit;

// One kept conflict as the conflicts page shows it. `differences` lists the fields whose
// values differ, each a map {field, mine, theirs, deleted} (for a deletion, the kept content
// with `theirs` empty and `deleted` true); `field` is a card field's name or one of "deck", "card_type", "tags",
// "name", "description", "color", "language", "translation_language", "card" (a kept card
// of a deleted deck, by its title). The other side is the entity as stored here now.
struct ConflictEntry {
    QString key;  // "<entity type>:<entity id>"
    ConflictRow row;
    QString title;
    QVariantList differences;

    bool operator==(const ConflictEntry &) const = default;
};

// What the entry of a stored conflict shows; deck names are read from the store.
ConflictEntry describeConflict(Store &store, const ConflictRow &row);
// The local version a conflict kept, read back into rows.
KeptEdit keptEditOf(const ConflictRow &row);

// The signed-in account's kept conflicts, oldest first, live from the store.
class ConflictList : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")

public:
    enum Role { KeyRole = Qt::UserRole + 1, EntityTypeRole, KindRole, TitleRole, DifferencesRole };

    explicit ConflictList(std::shared_ptr<AppDatabase> database, QObject *parent = nullptr);
    ~ConflictList() override;

    void follow(const QString &account);
    void forget();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The entry with this key, or none.
    const ConflictEntry *entry(const QString &key) const;

private:
    void _onEntries();

    std::shared_ptr<AppDatabase> database_;
    std::shared_ptr<LiveQuery<std::vector<ConflictEntry>>> query_;
    std::vector<ConflictEntry> entries_;
};

} // namespace mnemara
