/*
 * Turns deck and card rows into the JSON text of their content, and reads such JSON back into
 * plain values. Encoding trusts its input, while decoding checks the type of each member it reads
 * and throws MalformedMessage at the first wrong one. Members it does not know are ignored. A
 * separate comparison tells whether two encoded texts mean the same.
 */
#include "protocol/content.h"

#include "protocol/malformed_message.h"

namespace mnemara::protocol {

namespace {

// An absent member and a null both give an empty text; a number, for example, throws.
QString optionalText(const Json &content, const char *member)
{
    const auto it = content.find(member);
    if (it == content.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw MalformedMessage(std::string(member) + " must be text");
    return toQString(it->get<std::string>());
}

} // namespace

QString encodeContent(const DeckRow &deck)
{
    Json content = Json::object();
    content["name"] = toStd(deck.name);
    content["description"] = toStd(deck.description);
    content["color"] = toStd(deck.color);
    // Leaving out an empty language loses nothing: decodeDeckContent reads an absent member as
    // empty text again.
    if (!deck.language.isEmpty())
        content["language"] = toStd(deck.language);
    if (!deck.translationLanguage.isEmpty())
        content["translation_language"] = toStd(deck.translationLanguage);
    return toQString(content.dump());
}

QString encodeContent(const CardRow &card)
{
    return encodeCardContent(card.deckId, card.cardType, card.fieldsJson, card.tagsJson);
}

QString encodeCardContent(const QString &deckId, const QString &cardType, const QString &fieldsJson,
                          const QString &tagsJson)
{
    // Spliced rather than parsed and dumped again: an import writes thousands of these.
    Json head = Json::object();
    head["deck_id"] = toStd(deckId);
    head["card_type"] = toStd(cardType);
    QString content = toQString(head.dump());
    // Drops the closing brace so that more members can follow: {"deck_id":"d1","card_type":"x"}
    // becomes {"deck_id":"d1","card_type":"x" and the next line adds fields, tags and the final
    // brace. Both spliced texts must already be valid JSON, as nothing here checks them; an empty
    // one would break the whole object.
    content.chop(1);
    return content + QStringLiteral(",\"fields\":") + fieldsJson + QStringLiteral(",\"tags\":") + tagsJson + u'}';
}

bool sameContent(const QString &a, const QString &b)
{
    // Compared as unordered objects: Json keeps insertion order and counts it in ==, and two
    // devices may write a card's fields in different orders.
    const auto left = parseJson(a);
    const auto right = parseJson(b);
    // Converting to nlohmann::json sorts the members by key. Array order still counts, so tags
    // ["a","b"] and ["b","a"] differ. A text that does not parse equals nothing, not even itself.
    return left && right && nlohmann::json(*left) == nlohmann::json(*right);
}

DeckValues decodeDeckContent(const Json &content)
{
    // Checked apart because optionalText below would let a missing name through as empty.
    if (!textMember(content, "name"))
        throw MalformedMessage("name must be text");
    return DeckValues{optionalText(content, "name"), optionalText(content, "description"),
                      optionalText(content, "color"), optionalText(content, "language"),
                      optionalText(content, "translation_language")};
}

CardContent decodeCardContent(const Json &content)
{
    CardContent card;
    card.deckId = optionalText(content, "deck_id");
    card.cardType = optionalText(content, "card_type");

    const auto fields = content.find("fields");
    if (fields == content.end() || !fields->is_object())
        throw MalformedMessage("fields must be an object");
    for (const auto &[key, value] : fields->items()) {
        if (!value.is_string())
            throw MalformedMessage("field " + key + " must be text");
        card.fields.set(toQString(key), toQString(value.get<std::string>()));
    }
    // Dumped from the object as received, so the fields keep the order in which they were sent.
    card.fieldsJson = toQString(fields->dump());

    // Starts as an empty array, so absent or null tags are stored as [] and tagsJson is always an
    // array.
    Json tags = Json::array();
    if (const auto it = content.find("tags"); it != content.end() && !it->is_null()) {
        if (!it->is_array())
            throw MalformedMessage("tags must be an array");
        for (const Json &tag : *it) {
            if (!tag.is_string())
                throw MalformedMessage("tags must be texts");
            tags.push_back(tag);
        }
    }
    card.tagsJson = toQString(tags.dump());
    return card;
}

} // namespace mnemara::protocol
