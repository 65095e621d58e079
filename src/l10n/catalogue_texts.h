#pragma once

#include "l10n/app_localizations.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The catalogue's plain texts as typed properties (App.l10n.strings.signIn), so that the
// QML tools check every key a screen names. The key "delete", a C++ keyword, reads as
// `delete_`.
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

private:
    AppLocalizations catalogue_;
};

} // namespace mnemara
