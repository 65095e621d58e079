#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class LocalizationState;

// The deck dialog's checks before it closes: a name that is not blank and at most 200
// code points, and language tags that are valid or empty (the repository normalises them
// when it stores the deck). Each field gets its own error; the focus goes to the first
// field in error.
class DeckDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::LocalizationState *l10n MEMBER l10n_ NOTIFY l10nChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString languageError READ languageError NOTIFY errorsChanged)
    Q_PROPERTY(QString translationLanguageError READ translationLanguageError NOTIFY errorsChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    enum class Field { None, Name, Language, TranslationLanguage };
    Q_ENUM(Field)

    static constexpr int maxNameCodePoints = 200;

    using QObject::QObject;

    static int maxNameLength() { return maxNameCodePoints; }

    const QString &nameError() const { return nameError_; }
    const QString &languageError() const { return languageError_; }
    const QString &translationLanguageError() const { return translationLanguageError_; }

    // Sets the three errors (clearing the others); the first field in error, or None
    // when the draft may be saved.
    Q_INVOKABLE mnemara::DeckDialogModel::Field check(const QString &name, const QString &language,
                                                     const QString &translationLanguage);

    // No errors (a new opening of the dialog).
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void l10nChanged();
    void errorsChanged();

private:
    void _setErrors(QString name, QString language, QString translationLanguage);

    QPointer<LocalizationState> l10n_;
    QString nameError_;
    QString languageError_;
    QString translationLanguageError_;
};

} // namespace mnemara
