// Stored card fields: decoding, the cloze functions, validation and the faces shown.
#include "domain/models.h"
#include "fuzz_input.h"

using namespace mnemara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    decodeTags(input);
    clozeHasDeletion(input);
    const QString masked = clozeMasked(input);
    const QString revealed = clozeRevealed(input);
    // Only markers change a text. (A marker with a blank answer is no deletion, yet it is
    // still masked and revealed: clozeHasDeletion alone does not promise an unchanged text.)
    if (!input.contains(QStringLiteral("{{c")))
        fuzz::require(masked == input && revealed == input, "text without a marker changed");

    const CardFields fields = decodeFields(input);
    for (const QString &type : CardTypes::all) {
        try {
            validateCardFields(type, fields);
        } catch (const CardValidationException &) {
        }
        CardRow card;
        card.cardType = type;
        card.fieldsJson = input;
        card.schedJson = QStringLiteral("{}");
        cardFace(card);
        cardListTitle(card);
        cardListSubtitle(card);
    }
    return 0;
}
