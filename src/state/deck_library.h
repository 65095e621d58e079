#pragma once

#include "db/live_query.h"
#include "state/card_list_model.h"
#include "state/deck_list_model.h"
#include "state/language_count_model.h"
#include "state/row_items.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace mnemara {

class AppDatabase;

// The account's decks as the store delivers them, the language filter over them, the
// selected deck and its cards, and the number of cards per deck.
//
// The selected deck's cards are followed while a screen shows them (`followingCards`):
// every card write re-runs that query, which costs the only database worker. A newly
// selected deck shows its newest cards first, before the whole list is read.
class DeckLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by ProductState")
    Q_PROPERTY(mnemara::DeckListModel *decks READ decks CONSTANT)
    Q_PROPERTY(mnemara::DeckListModel *visibleDecks READ visibleDecks CONSTANT)
    Q_PROPERTY(mnemara::LanguageCountModel *deckLanguages READ deckLanguages CONSTANT)
    Q_PROPERTY(bool decksLoaded READ decksLoaded NOTIFY decksLoadedChanged)
    Q_PROPERTY(QStringList languageFilter READ languageFilterList NOTIFY languageFilterChanged)
    Q_PROPERTY(mnemara::DeckItem selectedDeck READ selectedDeckItem NOTIFY selectedDeckChanged)
    Q_PROPERTY(mnemara::CardListModel *selectedCards READ selectedCards CONSTANT)
    Q_PROPERTY(bool cardsLoaded READ cardsLoaded NOTIFY cardsLoadedChanged)
    Q_PROPERTY(bool followingCards READ followingCards WRITE setFollowingCards NOTIFY followingCardsChanged)

public:
    static constexpr int firstPageSize = 60;

    explicit DeckLibrary(std::shared_ptr<AppDatabase> database, QObject *parent = nullptr);
    ~DeckLibrary() override;

    DeckListModel *decks() { return &decks_; }
    DeckListModel *visibleDecks() { return &visibleDecks_; }
    LanguageCountModel *deckLanguages() { return &languages_; }
    CardListModel *selectedCards() { return &selectedCards_; }
    bool decksLoaded() const { return decksLoaded_; }
    bool cardsLoaded() const { return cardsLoaded_; }
    bool followingCards() const { return followingCards_; }
    const QSet<QString> &languageFilter() const { return languageFilter_; }
    QStringList languageFilterList() const;
    const std::optional<DeckRow> &selectedDeck() const { return selectedDeck_; }
    DeckItem selectedDeckItem() const { return selectedDeck_ ? DeckItem(*selectedDeck_) : DeckItem(); }
    const QHash<QString, std::int64_t> &cardCounts() const { return cardCounts_; }

    // The first deck with this id, or none; its name, or the empty text.
    std::optional<DeckRow> deckById(const QString &id) const;
    Q_INVOKABLE QString deckName(const QString &id) const;
    // A card of the selected deck's list, or an invalid item.
    Q_INVOKABLE mnemara::CardItem selectedCardItem(const QString &cardId) const;

    // Follows the account's decks; forgets everything of the account before.
    void follow(const QString &account);
    // Stops following and forgets everything.
    void forget();

    // Follows the deck's cards; the same deck again changes nothing.
    void selectDeck(const DeckRow &deck);
    Q_INVOKABLE void selectDeckById(const QString &deckId);
    Q_INVOKABLE void clearDeckSelection();
    void setFollowingCards(bool on);

    void setCardCounts(const std::optional<QHash<QString, std::int64_t>> &counts);

    Q_INVOKABLE void toggleDeckLanguage(const QString &language);
    Q_INVOKABLE void clearDeckLanguageFilter();

Q_SIGNALS:
    void decksLoadedChanged();
    void languageFilterChanged();
    void selectedDeckChanged();
    void cardsLoadedChanged();
    void followingCardsChanged();
    // Every delivery of the deck list.
    void decksDelivered();
    // The selected deck is no longer stored (deleted here, elsewhere or by a sync).
    void selectedDeckRemoved();

private:
    void _onDecks();
    void _onCards();
    void _followCards();
    QCoro::Task<> _showFirstPage(int generation, QString deckId);
    void _stopCards();
    void _applyFilter();

    std::shared_ptr<AppDatabase> database_;
    QString account_;
    std::shared_ptr<DeckListQuery> deckQuery_;
    std::shared_ptr<CardListQuery> cardQuery_;
    DeckListModel decks_;
    DeckListModel visibleDecks_;
    LanguageCountModel languages_;
    CardListModel selectedCards_;
    bool decksLoaded_ = false;
    bool cardsLoaded_ = false;
    // Advanced whenever the followed deck changes: a first page for another deck is dropped.
    int cardGeneration_ = 0;
    bool followingCards_ = true;
    QSet<QString> languageFilter_;
    std::optional<DeckRow> selectedDeck_;
    QHash<QString, std::int64_t> cardCounts_;
};

} // namespace mnemara
