// Stored card fields: decoding, the cloze functions, validation and the faces shown.
#include "domain/models.h"
#include "fuzz_input.h"

using namespace mnemara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    decodeStringList(input);
    const bool hasDeletion = clozeHasDeletion(input);
    const QString masked = clozeMasked(input);
    const QString revealed = clozeRevealed(input);
    if (!hasDeletion)
        fuzz::require(masked == input && revealed == input, "text without a deletion changed");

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
