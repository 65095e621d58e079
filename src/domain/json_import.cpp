/*
 * Turns pasted text into a checked import bundle, then into a plan of what to create.
 * parseImportJson cuts out the JSON, validates the document and deck, and stops at the first
 * problem there; a faulty card is only skipped and listed as an issue. buildImportPlan then
 * compares the remaining cards with a set of known keys. Stored and imported cards must get their
 * keys from the same importDuplicateKey, or duplicates would go unnoticed.
 */
#include "domain/json_import.h"

#include "domain/languages.h"
#include "json/json.h"

#include <QRegularExpression>
#include <QSet>

#include <variant>

namespace mnemara {

namespace {

ImportIssue documentIssue(const char *code, std::optional<QString> detail = std::nullopt)
{
    // Index 0 marks an issue of the whole document; cards are numbered from 1.
    return ImportIssue{QString::fromLatin1(code), 0, std::move(detail)};
}

// Deck values and the card type: null, objects and arrays are the empty text.
QString _stringOf(const Json *value)
{
    if (!value || value->is_null() || value->is_object() || value->is_array())
        return QString();
    return jsonPlainText(*value);
}

const Json *member(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // The pointer leads into the given object, so it is valid only while that object lives
    // unchanged.
    return it == object.end() ? nullptr : &*it;
}

std::optional<qint64> _versionOf(const Json &value)
{
    // Accepts a number or its text, so 1 and " 1 " both pass. Anything else gives no value, which
    // the caller treats as unsupported.
    if (value.is_number())
        return truncatedInteger(value);
    if (value.is_string()) {
        bool ok = false;
        const qint64 parsed = toQString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

QStringList _tagsOf(const Json *value)
{
    QStringList raw;
    if (value && value->is_array()) {
        for (const Json &element : *value)
            if (!element.is_null() && !element.is_object() && !element.is_array())
                raw.append(jsonPlainText(element));
    } else if (value && value->is_string()) {
        // A bare string is taken whole as one tag, not split.
        raw.append(toQString(value->get<std::string>()));
    }
    QStringList tags;
    QSet<QString> seen;
    for (const QString &tag : raw) {
        const QString trimmed = tag.trimmed();
        // Duplicates are found without regard to case and the first spelling stays: "Verb", " verb
        // " and "" give just "Verb".
        if (trimmed.isEmpty() || seen.contains(trimmed.toLower()))
            continue;
        seen.insert(trimmed.toLower());
        tags.append(trimmed);
    }
    return tags;
}

// A card spec, or the issue that skips the card.
std::variant<ImportCardSpec, ImportIssue> _parseCard(const Json &card, int index)
{
    const auto issue = [index](const char *code, std::optional<QString> detail = std::nullopt) {
        return ImportIssue{QString::fromLatin1(code), index, std::move(detail)};
    };
    if (!card.is_object())
        return issue("cardNotAnObject");
    const QString type = _stringOf(member(card, "type")).trimmed();
    if (!CardTypes::all.contains(type))
        return issue("unknownType", type);
    const Json *fields = member(card, "fields");
    if (!fields || !fields->is_object())
        return issue("fieldsMissing");

    ImportCardSpec spec{.cardType = type};
    // Only the fields known for the type are read, so other members in the JSON are ignored
    // without an issue.
    for (const QString &key : CardTypes::fields(type)) {
        const Json *value = member(*fields, toStd(key).c_str());
        if (!value || value->is_null())
            continue;
        if (value->is_object() || value->is_array())
            return issue("invalidFieldValue", key);
        const QString text = jsonPlainText(*value).trimmed();
        if (!text.isEmpty())
            spec.fields.set(key, text);
    }
    for (const QString &key : CardTypes::requiredFields(type)) {
        // Looks at the JSON, not the spec, to tell an absent field from one that is there but null
        // or blank; the latter was not stored above and gives blankField.
        if (!member(*fields, toStd(key).c_str()))
            return issue("missingField", key);
        if (!spec.fields.get(key))
            return issue("blankField", key);
    }
    // The dereference relies on "text" being a required field of cloze cards, which the loop above
    // has then checked.
    if (type == CardTypes::cloze && !clozeHasDeletion(*spec.fields.get(QStringLiteral("text"))))
        return issue("clozeNoDeletion");
    spec.tags = _tagsOf(member(card, "tags"));
    return spec;
}

} // namespace

std::optional<QString> extractJsonObject(const QString &pasted)
{
    QString text = pasted.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString fence = QStringLiteral("```");
    if (text.startsWith(fence)) {
        // Drops the whole opening line, including a language label after the fence. The last fence
        // is taken as the closing one, so backticks inside a value don't cut the text short.
        if (const qsizetype lineBreak = text.indexOf(u'\n'); lineBreak >= 0)
            text = text.mid(lineBreak + 1);
        if (const qsizetype closing = text.lastIndexOf(fence); closing >= 0)
            text.truncate(closing);
        text = text.trimmed();
    }
    // Arrays are let through so that the parser can report notAnObject, which tells the user more
    // than malformedJson.
    if ((text.startsWith(u'{') && text.endsWith(u'}')) || (text.startsWith(u'[') && text.endsWith(u']')))
        return text;
    // Cuts away prose around the object: 'Here: {"a":1} done' gives '{"a":1}'. Braces are not
    // matched here; the JSON reader judges the result.
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    if (first >= 0 && first < last)
        return text.mid(first, last - first + 1);
    return std::nullopt;
}

ImportParse parseImportJson(const QString &text)
{
    const auto extracted = extractJsonObject(text);
    if (!extracted)
        return {std::nullopt, documentIssue(text.trimmed().isEmpty() ? "empty" : "malformedJson")};

    JsonRead read = readJson(toStd(*extracted));
    if (!read.value)
        return {std::nullopt, documentIssue("malformedJson", toQString(read.error))};
    const Json document = std::move(*read.value);
    if (!document.is_object())
        return {std::nullopt, documentIssue("notAnObject")};

    // An absent or null version is accepted as the current format.
    if (const Json *version = member(document, "version"); version && !version->is_null()) {
        // An empty optional also differs from 1, so an unreadable version is refused too.
        if (_versionOf(*version) != 1)
            return {std::nullopt, documentIssue("unsupportedVersion", jsonPlainText(*version))};
    }
    const Json *deck = member(document, "deck");
    if (!deck || !deck->is_object())
        return {std::nullopt, documentIssue("deckMissing")};

    const QString name = _stringOf(member(*deck, "name")).trimmed();
    if (name.isEmpty())
        return {std::nullopt, documentIssue("deckNameBlank")};
    // Counts code points, not UTF-16 units, so an emoji outside the basic plane counts as one
    // character and not two.
    if (name.toUcs4().size() > maxDeckNameLength)
        return {std::nullopt, documentIssue("deckNameTooLong", QString::number(maxDeckNameLength))};

    const QString languageText = _stringOf(member(*deck, "language")).trimmed();
    const auto language = normalizeLanguageTag(languageText);
    if (!language)
        return {std::nullopt, documentIssue("deckLanguageInvalid", languageText)};
    const QString translationText = _stringOf(member(*deck, "translation_language")).trimmed();
    const auto translation = normalizeLanguageTag(translationText);
    if (!translation)
        return {std::nullopt, documentIssue("deckTranslationLanguageInvalid", translationText)};

    const Json *cards = member(document, "cards");
    if (!cards || !cards->is_array())
        return {std::nullopt, documentIssue("cardsMissing")};
    if (cards->empty())
        return {std::nullopt, documentIssue("cardsEmpty")};

    ImportBundle bundle;
    int index = 0;
    for (const Json &card : *cards) {
        // Incremented first, so the number matches the card's position counted from 1. If each
        // card fails, the result is still a bundle, with issues and no cards.
        auto parsed = _parseCard(card, ++index);
        if (auto *spec = std::get_if<ImportCardSpec>(&parsed))
            bundle.cards.append(std::move(*spec));
        else
            bundle.issues.append(std::get<ImportIssue>(parsed));
    }
    bundle.deck = ImportDeckSpec{
        .name = name,
        .description = _stringOf(member(*deck, "description")).trimmed(),
        .color = _stringOf(member(*deck, "color")).trimmed(),
        .language = *language,
        .translationLanguage = *translation,
    };
    return {std::move(bundle), std::nullopt};
}

QString normalizeImportText(const QString &text)
{
    // Case and spacing don't count in comparisons: "  Der   Hund " becomes "der hund".
    return text.toLower().simplified();
}

QString importDuplicateKey(const QString &type, const CardFields &fields)
{
    const auto field = [&](const char *key) {
        return normalizeImportText(fields.get(QString::fromLatin1(key)).value_or(QString()));
    };
    if (type == CardTypes::sentence)
        return field("word") + QChar(0x0001) + field("sentence");
    if (type == CardTypes::cloze)
        return field("text");
    return field("front");
}

std::optional<DeckRow> matchImportDeck(const std::vector<DeckRow> &decksByName, const QString &name)
{
    const QString wanted = normalizeImportText(name);
    // Several decks can share a normalized name; the first in the given order wins.
    for (const DeckRow &deck : decksByName)
        if (normalizeImportText(deck.name) == wanted)
            return deck;
    return std::nullopt;
}

QSet<QString> importDuplicateKeys(const std::vector<CardRow> &cards)
{
    QSet<QString> keys;
    keys.reserve(qsizetype(cards.size()));
    for (const CardRow &card : cards)
        keys.insert(importDuplicateKey(card.cardType, decodeFields(card.fieldsJson)));
    return keys;
}

// `known` is taken by value because it grows here, leaving the caller's set as it was.
ImportPlan buildImportPlan(const std::optional<DeckRow> &target, QSet<QString> known, const ImportBundle &bundle)
{
    ImportPlan plan{.existingDeck = target, .deck = bundle.deck, .issueCount = int(bundle.issues.size())};
    for (const ImportCardSpec &card : bundle.cards) {
        const QString key = importDuplicateKey(card.cardType, card.fields);
        if (known.contains(key)) {
            ++plan.duplicateCount;
        } else {
            // Accepted cards join the set, so a repeat within the bundle counts as a duplicate
            // too: of the fronts "Hund" and "hund", only the first is created.
            known.insert(key);
            plan.toCreate.append(card);
        }
    }
    return plan;
}

QList<std::pair<QString, int>> ImportPlan::countByType() const
{
    QList<std::pair<QString, int>> counts;
    // Follows the order of CardTypes::all, not that of the cards, and leaves out types with
    // nothing to create.
    for (const QString &type : CardTypes::all) {
        const auto n = std::count_if(toCreate.begin(), toCreate.end(),
                                     [&](const ImportCardSpec &c) { return c.cardType == type; });
        if (n > 0)
            counts.append({type, int(n)});
    }
    return counts;
}

} // namespace mnemara
