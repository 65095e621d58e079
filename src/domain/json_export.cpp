/*
 * Builds the export document in memory from a deck row and its card rows, decoding each card's
 * stored fields and tags, and returns it as JSON text indented by two spaces.
 */
#include "domain/json_export.h"

#include "domain/models.h"
#include "json/json.h"

namespace mnemara {

QString exportDeckJson(const DeckRow &deck, const std::vector<CardRow> &cards)
{
    // Empty optional texts are left out; the importer reads an absent member as empty text.
    Json deckJson{{"name", toStd(deck.name)}};
    if (!deck.description.isEmpty())
        deckJson["description"] = toStd(deck.description);
    if (!deck.language.isEmpty())
        deckJson["language"] = toStd(deck.language);
    if (!deck.translationLanguage.isEmpty())
        deckJson["translation_language"] = toStd(deck.translationLanguage);
    Json cardsJson = Json::array();
    for (const CardRow &card : cards) {
        // Created as an object so that a card without fields writes {} and not null, which the
        // importer rejects as fieldsMissing.
        Json fields = Json::object();
        for (const auto &[key, value] : decodeFields(card.fieldsJson).entries())
            fields[toStd(key)] = toStd(value);
        Json entry{{"type", toStd(card.cardType)}, {"fields", std::move(fields)}};
        const QStringList tags = decodeTags(card.tagsJson);
        if (!tags.isEmpty()) {
            Json tagsJson = Json::array();
            for (const QString &tag : tags)
                tagsJson.push_back(toStd(tag));
            entry["tags"] = std::move(tagsJson);
        }
        cardsJson.push_back(std::move(entry));
    }
    const Json document{{"version", 1}, {"deck", std::move(deckJson)}, {"cards", std::move(cardsJson)}};
    return QString::fromStdString(document.dump(2));
}

} // namespace mnemara
