/*
 * Turns JSON snapshots of decks and cards into rows for the store. The member readers share one
 * rule: an absent or null member gives a default, and one of the wrong type throws FormatFailure,
 * so a caller gets a complete row or none. Only the id has no default. decodeDependencies is more
 * lenient and answers unusable text with an empty list.
 */
#include "sync/snapshots.h"

#include "api/api_errors.h"
#include "domain/scheduler.h"

#include <cmath>

namespace mnemara {

namespace {

// The member, or null when absent.
const Json &member(const Json &object, const char *name)
{
    // Static, so that the returned reference stays valid after the call. Otherwise the reference
    // points into `object` and lives no longer than that.
    static const Json null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
}

[[noreturn]] void wrongType(const char *name)
{
    throw FormatFailure(QStringLiteral("snapshot member \"%1\" has the wrong type").arg(QLatin1String(name)));
}

QString text(const Json &object, const char *name, const QString &fallback = {})
{
    const Json &value = member(object, name);
    if (value.is_null())
        return fallback;
    if (!value.is_string())
        wrongType(name);
    return toQString(value.get<std::string>());
}

// Unlike text(), this keeps an absent member (no value) apart from an empty text.
std::optional<QString> optionalText(const Json &object, const char *name)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        wrongType(name);
    return toQString(value.get<std::string>());
}

std::int64_t integer(const Json &object, const char *name)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return 0;
    // Fractional numbers pass as well; truncatedInteger makes them whole.
    if (!value.is_number())
        wrongType(name);
    return truncatedInteger(value);
}

// An object or array member re-encoded as compact JSON.
QString encoded(const Json &object, const char *name, bool wantObject, const QString &fallback)
{
    const Json &value = member(object, name);
    if (value.is_null())
        return fallback;
    // `wantObject` false means an array is required. The fallback is returned as given, without
    // this check.
    if (wantObject ? !value.is_object() : !value.is_array())
        wrongType(name);
    return toQString(value.dump());
}

QString requiredId(const Json &object)
{
    // Both row builders call this before reading other members, so a snapshot that is not an
    // object fails here with its own message.
    if (!object.is_object())
        throw FormatFailure(QStringLiteral("a snapshot is not an object"));
    const Json &id = member(object, "id");
    // A null or numeric id is refused like a missing one, while an empty text passes.
    if (!id.is_string())
        throw FormatFailure(QStringLiteral("a snapshot has no text \"id\""));
    return toQString(id.get<std::string>());
}

} // namespace

DeckRow deckFromJson(const QString &accountId, const Json &object)
{
    DeckRow deck;
    deck.accountId = accountId;
    deck.id = requiredId(object);
    deck.name = text(object, "name");
    deck.description = text(object, "description");
    deck.color = text(object, "color");
    deck.language = text(object, "language");
    deck.translationLanguage = text(object, "translation_language");
    deck.version = integer(object, "version");
    deck.createdAt = text(object, "created_at");
    deck.updatedAt = text(object, "updated_at");
    return deck;
}

CardRow cardFromJson(const QString &accountId, const Json &object)
{
    CardRow card;
    card.accountId = accountId;
    card.id = requiredId(object);
    card.deckId = text(object, "deck_id");
    card.cardType = text(object, "card_type", QStringLiteral("basic"));
    card.fieldsJson = encoded(object, "fields", true, QStringLiteral("{}"));
    card.tagsJson = encoded(object, "tags", false, QStringLiteral("[]"));
    card.mediaJson = encoded(object, "media", false, QStringLiteral("[]"));
    card.ttsMediaId = optionalText(object, "tts_media_id");
    card.ttsMediaSlug = optionalText(object, "tts_media_slug");
    card.version = integer(object, "version");
    // A card without a schedule starts with a fresh "sm2" one. The fallback is an argument, so it
    // is built even when "sched" is present.
    card.schedJson = encoded(object, "sched", true, SchedState::freshFor(QStringLiteral("sm2")).encode());
    card.due = text(object, "due");
    card.createdAt = text(object, "created_at");
    card.updatedAt = text(object, "updated_at");
    return card;
}

QStringList decodeDependencies(const QString &text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        return {};
    QStringList ids;
    // Elements that are not text are converted, not refused, so the list has one entry for each
    // element.
    for (const Json &element : *json)
        ids.append(jsonPlainText(element));
    return ids;
}

} // namespace mnemara
