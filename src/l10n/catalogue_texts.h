#pragma once

#include "l10n/app_localizations.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The catalogue's plain texts as typed properties (App.l10n.strings.signIn), so that the
// QML tools check every key a screen names. The key "delete", a C++ keyword, reads as
// `delete_`.
//
// Texts made from values are functions of the same object (App.l10n.strings.format(…)):
// a binding that calls them reads `strings` first, so it is evaluated again when the
// language changes, as the plain texts are.
class CatalogueTexts {
    Q_GADGET
    QML_VALUE_TYPE(catalogueTexts)
#define MNEMARA_TEXT_PROPERTY(name, key) Q_PROPERTY(QString name READ name CONSTANT)
    MNEMARA_MESSAGE_KEYS(MNEMARA_TEXT_PROPERTY)
#undef MNEMARA_TEXT_PROPERTY

public:
    CatalogueTexts() = default;
    explicit CatalogueTexts(AppLocalizations catalogue) : catalogue_(std::move(catalogue)) {}

#define MNEMARA_TEXT_GETTER(name, key) \
    QString name() const { return catalogue_.name(); }
    MNEMARA_MESSAGE_KEYS(MNEMARA_TEXT_GETTER)
#undef MNEMARA_TEXT_GETTER

    // A text with values: `values` maps placeholder names to values ({"count": 3}); plural
    // messages take "count". Every placeholder is filled wherever it occurs; numbers are
    // written in plain digits.
    Q_INVOKABLE QString format(const QString &key, const QVariantMap &values) const;
    // "Syncing 12,400 of 50,000 cards", in the language's digits: a long pull's progress.
    Q_INVOKABLE QString syncProgress(qint64 pulled, qint64 total) const;
    // "10m", "2.4d": an interval on a rating button.
    Q_INVOKABLE QString interval(double days) const;
    // "Basic", "Basic + reversed", …: the name of a card type.
    Q_INVOKABLE QString typeLabel(const QString &type) const;
    // The label of a card field ("front", "text", …) or of a deck or card attribute
    // ("name", "tags", "card_type", …); an unknown name is shown as it is.
    Q_INVOKABLE QString fieldLabel(const QString &name) const;

private:
    AppLocalizations catalogue_;
};

} // namespace mnemara
