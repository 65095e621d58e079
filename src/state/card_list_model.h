#pragma once

#include "records/rows.h"
#include "state/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace mnemara {

// A deck's cards, newest first, updated card by card.
class CardListModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")

public:
    enum Role { IdRole = Qt::UserRole + 1, DeckIdRole, CardTypeRole, FieldsRole, TagsRole, TtsMediaIdRole,
                TitleRole, SubtitleRole, CardRole };

    explicit CardListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(std::vector<CardRow> cards);
    const std::vector<CardRow> &cards() const { return cards_; }
    // The card with this id, or none.
    std::optional<CardRow> card(const QString &id) const;

private:
    std::vector<CardRow> cards_;
};

} // namespace mnemara
