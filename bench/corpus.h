#pragma once

#include "records/rows.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace mnemara::bench {

// A realistic account: mixed Latin and Cyrillic fields, two or three tags a card,
// cards spread over decks, due times spread over a year. Deterministic for a seed.
class Corpus {
public:
    explicit Corpus(unsigned seed = 42) : random_(seed) {}

    QString phrase(int minWords, int maxWords)
    {
        static const QStringList words{
            "house", "water", "morning", "evening", "bread", "window", "teacher", "garden", "river", "mountain",
            "yellow", "quickly", "remember", "breakfast", "question", "answer", "language", "market", "station",
            "дом", "вода", "утро", "вечер", "хлеб", "окно", "учитель", "сад", "река", "гора", "жёлтый", "быстро",
            "помнить", "завтрак", "вопрос", "ответ", "язык", "рынок", "вокзал", "привет", "спасибо",
            "la casa", "el agua", "la mañana", "der Tisch", "die Straße", "le pain", "über", "façade"};
        std::uniform_int_distribution<int> count(minWords, maxWords), pick(0, int(words.size()) - 1);
        QStringList out;
        for (int i = count(random_); i > 0; --i)
            out << words[pick(random_)];
        return out.join(u' ');
    }

    QString tagsJson()
    {
        static const QStringList tags{"verbs", "nouns", "food", "travel", "a1", "a2", "b1", "b2", "грамматика",
                                      "лексика", "home", "work", "Phrases", "idioms", "numbers", "colors"};
        std::uniform_int_distribution<int> count(2, 3), pick(0, int(tags.size()) - 1);
        QStringList chosen;
        for (int n = count(random_); chosen.size() < n;) {
            const QString tag = tags[pick(random_)];
            if (!chosen.contains(tag))
                chosen << tag;
        }
        return "[\"" + chosen.join("\",\"") + "\"]";
    }

    CardRow card(const QString &account, int index, const QString &deckId)
    {
        std::uniform_int_distribution<int> day(0, 364), second(0, 86399);
        // One card in ten thousand carries a rare token.
        const QString rare = index % 10'000 == 7 ? QStringLiteral(" zebrafish") : QString();
        const QString due = QDateTime(QDate(2024, 1, 1).addDays(day(random_)), QTime(0, 0).addSecs(second(random_)),
                                      Qt::UTC)
                                .toString(Qt::ISODateWithMs);
        return CardRow{
            .accountId = account,
            .id = QStringLiteral("card-%1").arg(index, 7, 10, QChar('0')),
            .deckId = deckId,
            .cardType = "basic",
            .fieldsJson = "{\"front\":\"" + phrase(2, 6) + rare + "\",\"back\":\"" + phrase(2, 6) + "\"}",
            .tagsJson = tagsJson(),
            .version = 1,
            .schedJson = R"({"algorithm":"sm2","interval":6.0,"ease":2.5,"reps":2,"lapses":0})",
            .due = due,
            .createdAt = "2024-01-01T00:00:00.000Z",
            .updatedAt = QStringLiteral("2024-02-01T00:00:00.%1Z").arg(index % 1000, 3, 10, QChar('0')),
        };
    }

    static QString deckName(int deck) { return QStringLiteral("deck-%1").arg(deck, 2, 10, QChar('0')); }

private:
    std::mt19937 random_;
};

// The decks of an account of `cards` cards, as every size is laid out: deck-00 holds its
// first 10,000 cards, deck-01 the next 100,000 when the account has a million or more, the
// rest go round deck-02 to deck-49.
inline constexpr int layoutDecks = 50;
inline constexpr int smallDeckCards = 10'000;
inline constexpr int largeDeckCards = 100'000;
// Every account has a review history of this many reviews a card.
inline constexpr int reviewsPerCard = 10;

inline bool hasLargeDeck(int cards)
{
    return cards >= 1'000'000;
}

inline QString deckOf(int index, int cards)
{
    if (index < smallDeckCards)
        return Corpus::deckName(0);
    const int past = index - smallDeckCards;
    if (hasLargeDeck(cards) && past < largeDeckCards)
        return Corpus::deckName(1);
    return Corpus::deckName(2 + (hasLargeDeck(cards) ? past - largeDeckCards : past) % (layoutDecks - 2));
}

} // namespace mnemara::bench
