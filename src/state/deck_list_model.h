#pragma once

#include "records/rows.h"
#include "state/keyed_list_model.h"

#include <QHash>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// Decks in list order, each with its number of cards (-1 until the first count).
class DeckListModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, DescriptionRole, LanguageRole, TranslationLanguageRole,
                ColorRole, CardCountRole, DeckRole };

    explicit DeckListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setDecks(std::vector<DeckRow> decks);
    // Card counts per deck id, or none while unknown (rows then read -1). Once known, a
    // deck missing from the map has no cards and reads 0.
    void setCounts(const std::optional<QHash<QString, std::int64_t>> &counts);
    const std::vector<DeckRow> &decks() const { return decks_; }

private:
    std::int64_t countOf(const QString &deckId) const;

    std::vector<DeckRow> decks_;
    std::optional<QHash<QString, std::int64_t>> counts_;
};

} // namespace mnemara
