/*
 * Supplies one fixed deck document as JSON text, with a basic, a sentence and a cloze card.
 */
#include "l10n/import_example.h"

namespace mnemara {

QString importExampleDocument()
{
    // The literal holds Cyrillic and accented letters, so its bytes are decoded explicitly as
    // UTF-8. The English prompt in messages_en.cpp spells out the same document, so an edit here
    // has to be repeated there, or the prompt and this example stop agreeing.
    return QString::fromUtf8(
        "{\n"
        "  \"version\": 1,\n"
        "  \"deck\": {\n"
        "    \"name\": \"Español · A2 · Food\",\n"
        "    \"description\": \"Food vocabulary\",\n"
        "    \"language\": \"es\",\n"
        "    \"translation_language\": \"ru\"\n"
        "  },\n"
        "  \"cards\": [\n"
        "    {\n"
        "      \"type\": \"basic\",\n"
        "      \"fields\": { \"front\": \"la manzana\", \"back\": \"яблоко\" },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    },\n"
        "    {\n"
        "      \"type\": \"sentence\",\n"
        "      \"fields\": {\n"
        "        \"word\": \"manzana\",\n"
        "        \"sentence\": \"Como una manzana cada mañana.\",\n"
        "        \"translation\": \"Я ем яблоко каждое утро.\",\n"
        "        \"definition\": \"fruta redonda y dulce\"\n"
        "      },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    },\n"
        "    {\n"
        "      \"type\": \"cloze\",\n"
        "      \"fields\": { \"text\": \"Como una {{c1::manzana::fruta}} cada mañana.\" },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    }\n"
        "  ]\n"
        "}");
}

} // namespace mnemara
