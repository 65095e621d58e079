/*
 * Wraps deck and card rows as value types that QML can read. An item owns its row and offers no
 * setter, so a change reaches QML only as a new item, the way ReviewSession announces another card
 * with currentChanged. A separate flag tells an item built from a row from an empty one, so QML
 * can test it instead of comparing against null.
 */
#pragma once

#include "records/rows.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// One deck as QML reads it (the selected deck, a deck handed to a dialog).
class DeckItem {
    Q_GADGET
    QML_VALUE_TYPE(deckItem)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString language READ language CONSTANT)
    Q_PROPERTY(QString translationLanguage READ translationLanguage CONSTANT)
    Q_PROPERTY(QString color READ color CONSTANT)

public:
    // Stands for no deck: valid() stays false, and only the constructor taking a row sets it.
    DeckItem() = default;
    explicit DeckItem(DeckRow row) : row_(std::move(row)), valid_(true) {}

    bool valid() const { return valid_; }
    QString id() const { return row_.id; }
    QString name() const { return row_.name; }
    QString description() const { return row_.description; }
    QString language() const { return row_.language; }
    QString translationLanguage() const { return row_.translationLanguage; }
    QString color() const { return row_.color; }
    const DeckRow &row() const { return row_; }
    // Compares the flag as well as the row, so an empty item never equals one built from a row,
    // even a blank one.
    bool operator==(const DeckItem &) const = default;

private:
    DeckRow row_;
    bool valid_ = false;
};

// One card as QML reads it (the review session's current card).
class CardItem {
    Q_GADGET
    QML_VALUE_TYPE(cardItem)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString deckId READ deckId CONSTANT)
    Q_PROPERTY(QString cardType READ cardType CONSTANT)
    Q_PROPERTY(QVariantMap fields READ fields CONSTANT)
    Q_PROPERTY(QStringList tags READ tags CONSTANT)
    Q_PROPERTY(QString ttsMediaId READ ttsMediaId CONSTANT)

public:
    CardItem() = default;
    explicit CardItem(CardRow row) : row_(std::move(row)), valid_(true) {}

    bool valid() const { return valid_; }
    QString id() const { return row_.id; }
    QString deckId() const { return row_.deckId; }
    QString cardType() const { return row_.cardType; }
    // Decodes the stored JSON on every read, so QML that needs several fields does better to read
    // the map once and keep it.
    QVariantMap fields() const;
    QStringList tags() const;
    // A card without a media id reads as an empty string, since QML has no optional; C++ code that
    // must tell the two apart goes through row().
    QString ttsMediaId() const { return row_.ttsMediaId.value_or(QString()); }
    const CardRow &row() const { return row_; }
    bool operator==(const CardItem &) const = default;

private:
    CardRow row_;
    bool valid_ = false;
};

// A card's fields and tags as QML reads them.
QVariantMap cardFieldsMap(const CardRow &card);
QStringList cardTagList(const CardRow &card);

} // namespace mnemara
