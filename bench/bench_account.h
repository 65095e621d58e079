#pragma once

#include "cached_file.h"
#include "corpus.h"

#include "db/connection/connection_io.h"
#include "db/store.h"
#include "domain/timestamps.h"

#include <QElapsedTimer>

#include <cstdio>

namespace mnemara::bench {

// The account every size is measured on: `cards` cards laid out by deckOf, their decks,
// and a year of review history, `reviewsPerCard` reviews a card, ending at historyEnd. Built
// once a size and kept (cachedFile).
inline const QString benchAccount = QStringLiteral("bench-user");
inline const QDateTime historyEnd(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);

inline void buildBenchAccount(const QString &path, int cards)
{
    QElapsedTimer timer;
    timer.start();
    Store store(openDatabaseFile(path), {});
    for (int i = 0; i < layoutDecks; ++i)
        store.upsertDeck(DeckRow{.accountId = benchAccount,
                                 .id = Corpus::deckName(i),
                                 .name = QStringLiteral("Deck %1").arg(i),
                                 .version = 1,
                                 .createdAt = "2024-01-01T00:00:00.000Z",
                                 .updatedAt = "2024-01-01T00:00:00.000Z"});
    Corpus corpus;
    constexpr int page = 10'000;
    for (int first = 0; first < cards; first += page) {
        std::vector<CardRow> rows;
        for (int i = first; i < std::min(cards, first + page); ++i)
            rows.push_back(corpus.card(benchAccount, i, deckOf(i, cards)));
        store.upsertCards(rows);
    }
    std::fprintf(stderr, "  %d cards: %.1f s\n", cards, double(timer.elapsed()) / 1000.0);
    // Spread evenly over the year, each card's reviews weeks apart; stored in pages, as a
    // first sync stores them.
    const qint64 reviews = qint64(cards) * reviewsPerCard;
    const double step = 365.0 * 86400.0 / double(reviews);
    for (qint64 first = 0; first < reviews; first += page) {
        std::vector<protocol::ReviewLogEntry> entries;
        for (qint64 i = first; i < std::min(reviews, first + page); ++i) {
            const int card = int(i % cards);
            entries.push_back({.operationId = QStringLiteral("review-%1").arg(i),
                               .cardId = QStringLiteral("card-%1").arg(card, 7, 10, QChar('0')),
                               .deckId = deckOf(card, cards),
                               .rating = 1 + i % 4,
                               .reviewedAt = formatTimestamp(historyEnd.addSecs(-qint64(double(i) * step))),
                               .elapsedDays = i < cards ? std::nullopt : std::optional(double(i % 30)),
                               .algorithm = QStringLiteral("fsrs")});
        }
        store.storeServerReviews(benchAccount, entries);
    }
    std::fprintf(stderr, "  and %lld reviews: %.1f s\n", static_cast<long long>(reviews), double(timer.elapsed()) / 1000.0);
}

// The kept file of an account of `cards` cards.
inline QString benchAccountFile(int cards)
{
    return cachedFile(QStringLiteral("account-%1-cards").arg(cards), [cards](const QString &path) { buildBenchAccount(path, cards); });
}

} // namespace mnemara::bench
