/*
 * Turns stored card rows into the texts shown in review and in lists, and checks a card's fields
 * against its type. The display functions decode the row's JSON into CardFields, then pick fields
 * by card type; cloze texts also pass through replaceDeletions, which masks or reveals them.
 * Reading is lenient and gives empty fields for malformed JSON, whereas validateCardFields throws.
 * The required fields it checks come from the same table that answers CardTypes::fields.
 */
#include "domain/models.h"

#include "domain/scheduler.h"
#include "json/json.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace mnemara {

namespace {

// Folds missing, empty and blank text into a single "none", so callers need one test to decide
// whether there is something to show.
std::optional<QString> blankToNull(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Group 2 holds the answer together with any hint. It is matched lazily, so "{{c1::a}} {{c2::b}}"
// gives two deletions instead of one long one, and the dot also matches line breaks, so a deletion
// may span lines. The number in group 1 is not used here: all deletions of a text are masked
// together.
const QRegularExpression &_clozeMarker()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\{\{c(\d+)::(.+?)\}\})"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

struct Deletion {
    QString answer;
    std::optional<QString> hint;
};

// The first "::" separates answer and hint, and later ones stay in the hint:
// "Paris::city::capital" gives the answer "Paris" and the hint "city::capital". A blank hint
// counts as none.
Deletion deletionOf(const QRegularExpressionMatch &match)
{
    const QString content = match.captured(2);
    const qsizetype separator = content.indexOf(QStringLiteral("::"));
    if (separator < 0)
        return {content.trimmed(), std::nullopt};
    return {content.left(separator).trimmed(), blankToNull(content.mid(separator + 2))};
}

// Copies the text between deletions unchanged and puts the callback's result in place of each one.
// For "In {{c1::Paris}} now" the match covers positions 3 to 16, so the result is "In ", the
// replacement, then " now" from the final append. That append also returns a text without
// deletions whole.
template <typename Replace>
QString replaceDeletions(const QString &text, Replace replace)
{
    QString result;
    qsizetype last = 0;
    auto it = _clozeMarker().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replace(deletionOf(match));
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

QString fieldOrEmpty(const CardFields &fields, const char *key)
{
    return fields.get(QString::fromLatin1(key)).value_or(QString());
}

} // namespace

// A key that is absent gives none, while a key stored with empty text gives an empty string.
std::optional<QString> CardFields::get(const QString &key) const
{
    for (const auto &[k, v] : entries_)
        if (k == key)
            return v;
    return std::nullopt;
}

// Replacing the value in place keeps keys unique and leaves the field at its original position.
void CardFields::set(const QString &key, const QString &value)
{
    for (auto &entry : entries_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries_.append({key, value});
}

namespace {

// Every card type's fields: the one table the rules, the import and the editor read.
struct TypeFields {
    QString type;
    QStringList required;
    QStringList optional;
};

// A new type needs a row here to be accepted by validation. Its display is chosen separately:
// cardFace and the list functions treat a type they do not name as a front/back card.
const std::vector<TypeFields> &typeFields()
{
    static const std::vector<TypeFields> table{
        {CardTypes::basic, {QStringLiteral("front"), QStringLiteral("back")}, {}},
        {CardTypes::basicReversed, {QStringLiteral("front"), QStringLiteral("back")}, {}},
        {CardTypes::sentence, {QStringLiteral("word"), QStringLiteral("sentence")},
         {QStringLiteral("translation"), QStringLiteral("definition")}},
        {CardTypes::cloze, {QStringLiteral("text")}, {}},
    };
    return table;
}

// The pointer leads into the static table and stays valid. An unknown type gives null, which
// requiredFields turns into an exception and fields into an empty list.
const TypeFields *fieldsOf(const QString &type)
{
    const auto &table = typeFields();
    const auto it = std::find_if(table.begin(), table.end(), [&](const TypeFields &entry) { return entry.type == type; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace

QStringList CardTypes::requiredFields(const QString &type)
{
    if (const TypeFields *entry = fieldsOf(type))
        return entry->required;
    throw std::invalid_argument("Unsupported card type: " + type.toStdString());
}

QStringList CardTypes::fields(const QString &type)
{
    const TypeFields *entry = fieldsOf(type);
    return entry ? entry->required + entry->optional : QStringList();
}

CardFields decodeFields(const QString &json)
{
    CardFields fields;
    const auto parsed = parseJson(json);
    if (!parsed || !parsed->is_object())
        return fields;
    // Keys are not compared with the card's type, so fields the type does not use are kept too.
    for (const auto &[key, value] : parsed->items())
        fields.set(toQString(key), jsonPlainText(value));
    return fields;
}

QStringList decodeTags(const QString &json)
{
    QStringList tags;
    const auto parsed = parseJson(json);
    if (!parsed || !parsed->is_array())
        return tags;
    for (const Json &element : *parsed)
        if (const QString tag = jsonPlainText(element).trimmed(); !tag.isEmpty())
            tags.append(tag);
    return tags;
}

// The marker alone is not enough: "{{c1:: }}" and "{{c1::::hint}}" have an empty answer and do not
// count.
bool clozeHasDeletion(const QString &text)
{
    auto it = _clozeMarker().globalMatch(text);
    while (it.hasNext())
        if (!deletionOf(it.next()).answer.isEmpty())
            return true;
    return false;
}

// A hint takes the place of the dots: "{{c1::Paris::city}}" shows as "[city]".
QString clozeMasked(const QString &text)
{
    return replaceDeletions(text, [](const Deletion &d) {
        return d.hint ? u'[' + *d.hint + u']' : QStringLiteral("[...]");
    });
}

QString clozeRevealed(const QString &text)
{
    return replaceDeletions(text, [](const Deletion &d) { return d.answer; });
}

// An odd repetition count turns the card round, so the direction follows reps: 0 asks with the
// front, 1 with the back, 2 with the front again.
bool isReversedPass(const CardRow &card)
{
    if (card.cardType != CardTypes::basicReversed)
        return false;
    try {
        return SchedState::decode(card.schedJson).reps % 2 != 0;
    } catch (const SchedStateError &) {
        // A state this program did not write: show the card the ordinary way round.
        return false;
    }
}

CardFace cardFace(const CardRow &card)
{
    const CardFields fields = decodeFields(card.fieldsJson);
    if (card.cardType == CardTypes::sentence) {
        // The answer is the first of translation, definition and sentence that has content. The
        // definition becomes a detail only beside a translation; without one it is already the
        // answer and would appear twice.
        const auto translation = blankToNull(fields.get(QStringLiteral("translation")));
        const auto definition = blankToNull(fields.get(QStringLiteral("definition")));
        const auto sentence = fields.get(QStringLiteral("sentence"));
        return CardFace{
            .question = fieldOrEmpty(fields, "word"),
            .answer = translation ? *translation : definition ? *definition : sentence.value_or(QString()),
            .questionDetail = blankToNull(sentence),
            .answerDetail = translation ? definition : std::nullopt,
        };
    }
    if (card.cardType == CardTypes::cloze) {
        const QString text = fieldOrEmpty(fields, "text");
        return CardFace{.question = clozeMasked(text), .answer = clozeRevealed(text)};
    }
    // Reached by both basic types; only a reversed card in its odd pass swaps the sides.
    if (isReversedPass(card))
        return CardFace{.question = fieldOrEmpty(fields, "back"), .answer = fieldOrEmpty(fields, "front")};
    return CardFace{.question = fieldOrEmpty(fields, "front"), .answer = fieldOrEmpty(fields, "back")};
}

// The title ignores the reversed pass, so a card keeps the same name in the list while its review
// direction changes.
QString cardListTitle(const CardRow &card)
{
    const CardFields fields = decodeFields(card.fieldsJson);
    if (card.cardType == CardTypes::sentence)
        return fieldOrEmpty(fields, "word");
    if (card.cardType == CardTypes::cloze)
        return clozeMasked(fieldOrEmpty(fields, "text"));
    return fieldOrEmpty(fields, "front");
}

std::optional<QString> cardListSubtitle(const CardRow &card)
{
    const CardFields fields = decodeFields(card.fieldsJson);
    if (card.cardType == CardTypes::sentence)
        return blankToNull(fields.get(QStringLiteral("sentence")));
    // A cloze card's one field is already used as its title.
    if (card.cardType == CardTypes::cloze)
        return std::nullopt;
    return blankToNull(fields.get(QStringLiteral("back")));
}

void validateCardFields(const QString &type, const CardFields &fields)
{
    // An unknown type throws from requiredFields before any field is checked. Optional fields are
    // not checked at all.
    for (const QString &key : CardTypes::requiredFields(type))
        if (fields.get(key).value_or(QString()).trimmed().isEmpty())
            throw CardValidationException(QStringLiteral("fillRequired"));
    // Runs after the blank check, so an empty cloze text reports "fillRequired", and only text
    // without a usable deletion reports "clozeMarker".
    if (type == CardTypes::cloze && !clozeHasDeletion(fields.get(QStringLiteral("text")).value_or(QString())))
        throw CardValidationException(QStringLiteral("clozeMarker"));
}

} // namespace mnemara
