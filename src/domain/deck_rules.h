#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

namespace mnemara {

inline constexpr int maxDeckNameLength = 200;  // Unicode code points

// Why a deck cannot be stored: "name", "nameTooLong", "language" or "translationLanguage".
class DeckValidationException : public std::runtime_error {
public:
    explicit DeckValidationException(QString code) : std::runtime_error(code.toStdString()), code_(std::move(code)) {}
    const QString &code() const { return code_; }

private:
    QString code_;
};

// A deck's user-given values, trimmed and with normalised language tags.
struct DeckValues {
    QString name, description, color, language, translationLanguage;
};

// Throws DeckValidationException: a blank name, one over 200 code points, or a language
// that is not a valid tag (blank languages are allowed and mean "none").
DeckValues validateDeckValues(const QString &name, const QString &description, const QString &color,
                              const QString &language, const QString &translationLanguage);

} // namespace mnemara
