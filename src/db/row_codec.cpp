#include "db/row_codec.h"

namespace mnemara::rowcodec {

DeckRow readDeck(const Statement &s)
{
    return DeckRow{
        .accountId = s.text(0),
        .id = s.text(1),
        .name = s.text(2),
        .description = s.text(3),
        .color = s.text(4),
        .language = s.text(5),
        .translationLanguage = s.text(6),
        .version = s.integer(7),
        .createdAt = s.text(8),
        .updatedAt = s.text(9),
    };
}

CardRow readCard(const Statement &s)
{
    return CardRow{
        .accountId = s.text(0),
        .id = s.text(1),
        .deckId = s.text(2),
        .cardType = s.text(3),
        .fieldsJson = s.text(4),
        .tagsJson = s.text(5),
        .mediaJson = s.text(6),
        .ttsMediaId = s.optionalText(7),
        .ttsMediaSlug = s.optionalText(8),
        .version = s.integer(9),
        .schedJson = s.text(10),
        .due = s.text(11),
        .createdAt = s.text(12),
        .updatedAt = s.text(13),
        .searchText = s.optionalText(14),
    };
}

} // namespace mnemara::rowcodec
