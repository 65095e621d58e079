/*
 * Reduces an account, as a device stores it or as the server sends it, to one map of text, so that
 * a test can compare both sides with a plain ==. Server changes are decoded into the row types a
 * device reads from its database, and both then pass through the same two formatting functions.
 * Keys carry the kind as a prefix, so a deck and a card never share an entry.
 */
#pragma once

#include "protocol/snapshots.h"
#include "sync_device.h"
#include "test_server.h"

#include <map>

namespace mnemara::test {

// What an account holds, in a form both sides can be compared in: entity id → its
// synchronised members as JSON text.
using AccountView = std::map<QString, std::string>;

inline std::string deckView(const DeckRow &d)
{
    return Json{{"name", toStd(d.name)}, {"description", toStd(d.description)}, {"color", toStd(d.color)},
                {"language", toStd(d.language)}, {"translation_language", toStd(d.translationLanguage)},
                {"version", d.version}}
        .dump();
}

inline std::string cardView(const CardRow &c)
{
    // The JSON columns are parsed, not pasted in as text, so spacing in a stored string makes no
    // difference. They must hold valid JSON, as the result is dereferenced directly. A missing
    // media id and an empty one look the same here.
    return Json{{"deck_id", toStd(c.deckId)},  {"card_type", toStd(c.cardType)},
                {"fields", *parseJson(c.fieldsJson)}, {"tags", *parseJson(c.tagsJson)},
                {"version", c.version},        {"sched", *parseJson(c.schedJson)},
                {"due", toStd(c.due)},         {"tts_media_id", toStd(c.ttsMediaId.value_or(QString()))}}
        .dump();
}

inline AccountView deviceView(SyncDevice &device)
{
    AccountView view;
    for (const DeckRow &deck : device.decks())
        view["deck:" + deck.id] = deckView(deck);
    for (const CardRow &card : device.cards())
        view["card:" + card.id] = cardView(card);
    return view;
}

// The account as the server holds it: every change pulled from the start.
inline AccountView serverView(const TestServer &server, const QString &token, const QString &account)
{
    AccountView view;
    std::string cursor;
    // The first request sends no cursor, later ones send the cursor of the page before. A change
    // with neither a deck nor a card adds nothing.
    for (;;) {
        const auto page = server.get("sync/pull?limit=200" + (cursor.empty() ? "" : "&cursor=" + cursor), token).json;
        for (const Json &change : page["changes"]) {
            if (change.contains("deck"))
                view["deck:" + toQString(change["deck"]["id"].get<std::string>())] =
                    deckView(protocol::decodeDeck(account, change["deck"]));
            if (change.contains("card"))
                view["card:" + toQString(change["card"]["id"].get<std::string>())] =
                    cardView(protocol::decodeCard(account, change["card"]));
        }
        cursor = page["next_cursor"].get<std::string>();
        if (!page["has_more"].get<bool>())
            return view;
    }
}

} // namespace mnemara::test
