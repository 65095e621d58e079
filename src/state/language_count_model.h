#pragma once

#include "state/keyed_list_model.h"

#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// A deck language with the number of decks that study it.
struct DeckLanguageCount {
    QString language;
    std::int64_t count = 0;
    bool operator==(const DeckLanguageCount &) const = default;
};
QString toString(const DeckLanguageCount &entry); // "DeckLanguageCount(es, 2)"

// The deck languages in code order, each with its deck count and whether the deck list
// filter holds it.
class LanguageCountModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")

public:
    enum Role { LanguageRole = Qt::UserRole + 1, CountRole, SelectedRole };

    explicit LanguageCountModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(std::vector<DeckLanguageCount> entries, const QSet<QString> &selected);
    const std::vector<DeckLanguageCount> &entries() const { return entries_; }

private:
    std::vector<DeckLanguageCount> entries_;
    QSet<QString> selected_;
};

} // namespace mnemara
