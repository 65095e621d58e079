#pragma once

#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <functional>

namespace mnemara {

// The catalogue as QML sees it. Screens bind to `strings.someKey` and call
// `strings.format(…)` for texts with values; changing the locale notifies `strings`, so
// every such binding re-renders at once. (A function of this object would not: its
// bindings would read nothing that notifies.)
class LocalizationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
    Q_PROPERTY(mnemara::CatalogueTexts strings READ strings NOTIFY changed)

public:
    explicit LocalizationState(const QString &localeName = QStringLiteral("en"), QObject *parent = nullptr);

    const AppLocalizations &catalogue() const { return catalogue_; }
    QString localeName() const { return catalogue_.localeName(); }
    QString languageCode() const { return catalogue_.languageCode(); }
    QVariantMap texts() const { return texts_; }
    CatalogueTexts strings() const { return CatalogueTexts(catalogue_); }

    void setLocaleName(const QString &localeName);

Q_SIGNALS:
    void changed();

private:
    AppLocalizations catalogue_;
    QVariantMap texts_;
};

// Points `current` at `next` and, from then on, runs `onChange` (in `receiver`'s context,
// so never after `receiver` is gone) after every change of `next`'s language; the
// connection to the one before is dropped. False when `current` already was `next`.
bool followLanguage(QPointer<LocalizationState> &current, LocalizationState *next, QObject *receiver,
                    std::function<void()> onChange);

} // namespace mnemara
