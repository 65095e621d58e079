/*
 * Keeps an account's deck list, language filter, selected deck and that deck's cards in step with
 * two live queries. follow() starts the deck query, and its deliveries go through _onDecks(),
 * which updates the full list, prunes the filter, recounts the languages, rebuilds the visible
 * list and then refreshes or drops the selection. The card query runs only for a selected deck
 * while following is on, and a one-time read of the first page runs beside it. cardGeneration_
 * ties that page to the selection that asked for it. Setters change the state first and then emit,
 * mostly only when a value really changed.
 */
#include "state/deck_library.h"

#include "db/app_database.h"
#include "platform/detached.h"

#include <QPointer>

#include <QMap>

#include <algorithm>

namespace mnemara {

DeckLibrary::DeckLibrary(std::shared_ptr<AppDatabase> database, QObject *parent)
    : QObject(parent), database_(std::move(database))
{
}

DeckLibrary::~DeckLibrary() = default;

QStringList DeckLibrary::languageFilterList() const
{
    // QSet has no fixed order, so sorting gives the same list for the same filter.
    QStringList list(languageFilter_.begin(), languageFilter_.end());
    list.sort();
    return list;
}

std::optional<DeckRow> DeckLibrary::deckById(const QString &id) const
{
    // Searches the last delivered list, not the store, so nothing is found before the first
    // delivery.
    for (const DeckRow &deck : decks_.decks())
        if (deck.id == id)
            return deck;
    return std::nullopt;
}

CardItem DeckLibrary::selectedCardItem(const QString &cardId) const
{
    const auto card = selectedCards_.card(cardId);
    return card ? CardItem(*card) : CardItem();
}

QString DeckLibrary::deckName(const QString &id) const
{
    const auto deck = deckById(id);
    return deck ? deck->name : QString();
}

void DeckLibrary::follow(const QString &account)
{
    // Must come before the account is set, because forget() clears account_ as well.
    forget();
    account_ = account;
    deckQuery_ = watchDecks(*database_, account);
    connect(deckQuery_.get(), &LiveQueryBase::updated, this, &DeckLibrary::_onDecks);
}

void DeckLibrary::forget()
{
    // The query is shared and could outlive the reset below; disconnecting keeps a late update
    // from reaching _onDecks().
    if (deckQuery_)
        deckQuery_->disconnect(this);
    deckQuery_.reset();
    // Also advances the generation, so a first page still being read for the old account is
    // dropped.
    _stopCards();
    account_.clear();
    decks_.setDecks({});
    visibleDecks_.setDecks({});
    setCardCounts(std::nullopt);
    // Remembered so that the signal goes out only if a deck was selected, and after both the
    // selection and its cards are gone.
    const bool hadSelection = selectedDeck_.has_value();
    selectedDeck_.reset();
    selectedCards_.setCards({});
    if (hadSelection)
        Q_EMIT selectedDeckChanged();
    if (std::exchange(decksLoaded_, false))
        Q_EMIT decksLoadedChanged();
    if (std::exchange(cardsLoaded_, false))
        Q_EMIT cardsLoadedChanged();
    if (!languageFilter_.isEmpty()) {
        languageFilter_.clear();
        Q_EMIT languageFilterChanged();
    }
    languages_.setEntries({}, {});
}

void DeckLibrary::_onDecks()
{
    if (!deckQuery_ || !deckQuery_->value())
        return;
    decks_.setDecks(*deckQuery_->value());

    // Languages that no deck has any more leave the filter.
    QMap<QString, std::int64_t> languages;
    // Decks without a language are not counted, so they add no entry to the language list.
    for (const DeckRow &deck : decks_.decks())
        if (!deck.language.isEmpty())
            ++languages[deck.language];
    // removeIf can only shrink the set, so comparing sizes is enough to notice a change.
    const qsizetype filtered = languageFilter_.size();
    languageFilter_.removeIf([&](const QString &language) { return !languages.contains(language); });
    if (languageFilter_.size() != filtered)
        Q_EMIT languageFilterChanged();
    std::vector<DeckLanguageCount> entries;
    for (auto it = languages.constBegin(); it != languages.constEnd(); ++it)
        entries.push_back({it.key(), it.value()});
    // QMap orders by QString's operator<, which compares UTF-16 code units.
    languages_.setEntries(std::move(entries), languageFilter_);
    // Runs after the pruning: when the last "es" deck goes and the filter held only "es", the
    // filter is now empty and all decks show instead of none.
    _applyFilter();

    if (selectedDeck_) {
        // selectedDeck_ is a copy, so an edited deck has to be copied again from the delivery.
        if (const auto fresh = deckById(selectedDeck_->id)) {
            if (*fresh != *selectedDeck_) {
                selectedDeck_ = fresh;
                Q_EMIT selectedDeckChanged();
            }
        } else {
            // Cleared first, so that handlers of selectedDeckRemoved find no selection left.
            clearDeckSelection();
            Q_EMIT selectedDeckRemoved();
        }
    }
    if (!std::exchange(decksLoaded_, true))
        Q_EMIT decksLoadedChanged();
    // Comes last, once lists, filter and selection all reflect this delivery.
    Q_EMIT decksDelivered();
}

void DeckLibrary::_applyFilter()
{
    // An empty filter means no filtering. With a filter of "es" alone, decks without a language
    // are hidden too.
    if (languageFilter_.isEmpty()) {
        visibleDecks_.setDecks(decks_.decks());
        return;
    }
    std::vector<DeckRow> visible;
    for (const DeckRow &deck : decks_.decks())
        if (languageFilter_.contains(deck.language))
            visible.push_back(deck);
    visibleDecks_.setDecks(std::move(visible));
}

void DeckLibrary::selectDeck(const DeckRow &deck)
{
    // The same deck is left alone if its cards are already followed or following is off. Changed
    // fields in `deck` are not taken over here; they arrive through _onDecks().
    if (selectedDeck_ && selectedDeck_->id == deck.id && (cardQuery_ || !followingCards_))
        return;
    _stopCards();
    // Set before _followCards(), which reads the deck id from it.
    selectedDeck_ = deck;
    selectedCards_.setCards({});
    if (std::exchange(cardsLoaded_, false))
        Q_EMIT cardsLoadedChanged();
    if (followingCards_)
        _followCards();
    Q_EMIT selectedDeckChanged();
}

void DeckLibrary::selectDeckById(const QString &deckId)
{
    // An unknown id leaves the current selection as it is.
    if (const auto deck = deckById(deckId))
        selectDeck(*deck);
}

void DeckLibrary::clearDeckSelection()
{
    _stopCards();
    selectedCards_.setCards({});
    if (std::exchange(cardsLoaded_, false))
        Q_EMIT cardsLoadedChanged();
    if (selectedDeck_) {
        selectedDeck_.reset();
        Q_EMIT selectedDeckChanged();
    }
}

void DeckLibrary::setFollowingCards(bool on)
{
    if (on == followingCards_)
        return;
    followingCards_ = on;
    // Without a selection only the flag changes; selectDeck() then starts the query later.
    if (on && selectedDeck_ && !cardQuery_)
        _followCards();
    else if (!on)
        _stopCards();  // the list keeps what it shows until it is followed again
    Q_EMIT followingCardsChanged();
}

// Needs a selected deck, since selectedDeck_ is dereferenced unchecked; both callers make sure of
// it.
void DeckLibrary::_followCards()
{
    // Asked first, so the worker answers it before the whole list.
    runDetached(_showFirstPage(++cardGeneration_, selectedDeck_->id));
    cardQuery_ = watchCardsByDeck(*database_, account_, selectedDeck_->id);
    connect(cardQuery_.get(), &LiveQueryBase::updated, this, &DeckLibrary::_onCards);
}

QCoro::Task<> DeckLibrary::_showFirstPage(int generation, QString deckId)
{
    // The library may be destroyed during the read; the pointer then turns null and is tested
    // before any member is used.
    QPointer<DeckLibrary> self(this);
    std::vector<CardRow> page;
    try {
        // The account and deck id are copied into the job, so it does not read this object while
        // it runs.
        auto reading = database_->run([account = account_, deckId](Store &store) {
            return store.cardsByDeckNewestFirst(account, deckId, firstPageSize);
        });
        page = co_await reading;
    } catch (...) {
        co_return;  // the whole list follows anyway
    }
    // Only over an empty list: a list followed again keeps its rows (and its scroll position)
    // until the whole list comes.
    if (!self || generation != cardGeneration_ || !cardQuery_ || cardQuery_->value() ||
        selectedCards_.rowCount() > 0)
        co_return;
    // cardsLoaded turns true with the page already: of 200 cards, the list may hold 60 until
    // _onCards() sets them all.
    selectedCards_.setCards(std::move(page));
    if (!std::exchange(cardsLoaded_, true))
        Q_EMIT cardsLoadedChanged();
}

void DeckLibrary::_stopCards()
{
    // Outdates a page still being read. Selecting a first deck stops (1) and follows (2), so its
    // page carries 2; selecting another makes it 4, and page 2 is dropped.
    ++cardGeneration_;
    if (cardQuery_)
        cardQuery_->disconnect(this);
    cardQuery_.reset();
}

void DeckLibrary::_onCards()
{
    if (!cardQuery_ || !cardQuery_->value())
        return;
    selectedCards_.setCards(*cardQuery_->value());
    if (!std::exchange(cardsLoaded_, true))
        Q_EMIT cardsLoadedChanged();
}

void DeckLibrary::setCardCounts(const std::optional<QHash<QString, std::int64_t>> &counts)
{
    // Unknown counts become an empty map here; only the models tell unknown (-1) from no cards
    // (0).
    cardCounts_ = counts.value_or(QHash<QString, std::int64_t>());
    decks_.setCounts(counts);
    visibleDecks_.setCounts(counts);
}

void DeckLibrary::toggleDeckLanguage(const QString &language)
{
    // remove() returns whether the language was there, so it is inserted only if it was not.
    if (!languageFilter_.remove(language))
        languageFilter_.insert(language);
    // The entries are passed back unchanged; only the selected marks of the rows can differ.
    languages_.setEntries(languages_.entries(), languageFilter_);
    _applyFilter();
    Q_EMIT languageFilterChanged();
}

void DeckLibrary::clearDeckLanguageFilter()
{
    if (languageFilter_.isEmpty())
        return;
    languageFilter_.clear();
    languages_.setEntries(languages_.entries(), languageFilter_);
    _applyFilter();
    Q_EMIT languageFilterChanged();
}

} // namespace mnemara
