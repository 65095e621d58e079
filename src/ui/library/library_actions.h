#pragma once

#include "state/row_items.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>



namespace mnemara {

class LocalizationState;
class NoticeHost;
class ProductState;

// The library's deck and card changes as the screens start them. Each goes through the
// product state; a failure shows a failure notice with Retry, but only while the screen
// that started it (`origin`) is still shown, and the retry reports nothing further.
class LibraryActions : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    LibraryActions(ProductState *product, NoticeHost *notices, LocalizationState *l10n, QObject *parent = nullptr);
    ~LibraryActions() override;

    // A new deck when `existing` is not valid; the deck keeps its colour.
    Q_INVOKABLE void saveDeck(const mnemara::DeckItem &existing, const QString &name, const QString &description,
                              const QString &language, const QString &translationLanguage, QQuickItem *origin);
    // When the deleted deck was the selected one, `selectedDeckDeleted` follows.
    Q_INVOKABLE void deleteDeck(const mnemara::DeckItem &deck, QQuickItem *origin);
    Q_INVOKABLE void deleteCard(const mnemara::CardItem &card, QQuickItem *origin);
    // Writes the deck and its cards to `file` as a document the import reads back; a
    // notice tells how it went (a failure with Retry).
    Q_INVOKABLE void exportDeck(const mnemara::DeckItem &deck, const QUrl &file, QQuickItem *origin);
    // The suggested file name: the deck's name without characters file systems refuse.
    static QString exportFileName(const QString &deckName);
    // That name in the user's documents folder.
    Q_INVOKABLE static QUrl exportFileUrl(const QString &deckName);
    // Ends the conflict with this key (see ProductState::settleConflict); a failure shows a
    // notice with Retry while `origin` is shown.
    Q_INVOKABLE void settleConflict(const QString &key, bool takeLocal, QQuickItem *origin);
    // Re-queues the changes the server refused, then syncs.
    Q_INVOKABLE void retryFailedChanges();

    // The one-line languages of a deck: "Spanish → Russian", one name alone, or the
    // empty text; names in `interfaceLanguage` ("en" or "ru": bindings pass
    // App.l10n.languageCode, so they follow a language switch).
    Q_INVOKABLE QString deckLanguageSummary(const QString &language, const QString &translationLanguage,
                                            const QString &interfaceLanguage) const;
    // "Spanish", "Spanish (es-MX)", in `interfaceLanguage`.
    Q_INVOKABLE static QString languageLabel(const QString &tag, const QString &interfaceLanguage);

Q_SIGNALS:
    void selectedDeckDeleted();

private:
    QCoro::Task<> _saveDeck(DeckItem existing, QString name, QString description, QString language,
                            QString translationLanguage, QPointer<QQuickItem> origin);
    QCoro::Task<> _deleteDeck(DeckItem deck, QPointer<QQuickItem> origin);
    QCoro::Task<> _deleteCard(CardItem card, QPointer<QQuickItem> origin);
    QCoro::Task<> _settleConflict(QString key, bool takeLocal, QPointer<QQuickItem> origin);
    QCoro::Task<> _exportDeck(DeckItem deck, QUrl file, QPointer<QQuickItem> origin);

    QPointer<ProductState> product_;
    QPointer<NoticeHost> notices_;
    QPointer<LocalizationState> l10n_;
};

} // namespace mnemara
