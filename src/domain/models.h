#pragma once

#include "records/rows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace mnemara {

// A card's fields: key → text, in stored order.
class CardFields {
public:
    std::optional<QString> get(const QString &key) const;
    void set(const QString &key, const QString &value);
    // A temporary's entries are moved out, so `for (… : decodeFields(json).entries())`
    // iterates a live list instead of one destroyed with the temporary.
    const QList<std::pair<QString, QString>> &entries() const & { return entries_; }
    QList<std::pair<QString, QString>> entries() && { return std::move(entries_); }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool operator==(const CardFields &) const = default;

private:
    QList<std::pair<QString, QString>> entries_;
};

// What the review screen shows for one card.
struct CardFace {
    QString question;
    QString answer;
    std::optional<QString> questionDetail;
    std::optional<QString> answerDetail;
    bool operator==(const CardFace &) const = default;
};

namespace CardTypes {
inline const QString basic = QStringLiteral("basic");
inline const QString basicReversed = QStringLiteral("basic_reversed");
inline const QString sentence = QStringLiteral("sentence");
inline const QString cloze = QStringLiteral("cloze");
// The four types, in the order the editor offers them and the import preview counts them.
inline const QStringList all{basic, basicReversed, sentence, cloze};

// The required field keys; throws std::invalid_argument for an unknown type.
QStringList requiredFields(const QString &type);
// The fields a card of the type has, required first, in the order the editor shows them;
// none for an unknown type. A sentence also has an optional translation and definition.
QStringList fields(const QString &type);
} // namespace CardTypes

// Why a card's fields cannot be stored: "fillRequired" or "clozeMarker".
class CardValidationException : public std::runtime_error {
public:
    explicit CardValidationException(QString code) : std::runtime_error(code.toStdString()), code_(std::move(code)) {}
    const QString &code() const { return code_; }

private:
    QString code_;
};

// The readers of a card's fields_json and tags_json: malformed JSON gives an empty result,
// never an error. Field texts are kept as typed (a value that is not text in its JSON
// form); tags are trimmed and empty ones left out.
CardFields decodeFields(const QString &json);
QStringList decodeTags(const QString &json);

// Cloze deletions are written {{cN::answer}} or {{cN::answer::hint}}.
bool clozeHasDeletion(const QString &text);
QString clozeMasked(const QString &text);
QString clozeRevealed(const QString &text);

bool isReversedPass(const CardRow &card);
CardFace cardFace(const CardRow &card);
QString cardListTitle(const CardRow &card);
std::optional<QString> cardListSubtitle(const CardRow &card);

// Throws CardValidationException (or std::invalid_argument for an unknown type).
void validateCardFields(const QString &type, const CardFields &fields);

} // namespace mnemara
