/*
 * Checks the deck dialog's draft in one pass and picks the field to focus. All three messages are
 * worked out before being stored together, so QML sees one change even when several fields are
 * wrong.
 */
#include "ui/library/deck_dialog_model.h"

#include "domain/languages.h"
#include "l10n/localization_state.h"

namespace mnemara {

DeckDialogModel::Field DeckDialogModel::check(const QString &name, const QString &language,
                                              const QString &translationLanguage)
{
    if (!l10n_)
        return Field::None;
    const AppLocalizations &texts = l10n_->catalogue();
    const QString trimmedName = name.trimmed();
    QString nameError;
    // The length counts code points, not UTF-16 units: 150 emoji of one surrogate pair each have a
    // size() of 300 but count as 150 and pass.
    if (trimmedName.isEmpty())
        nameError = texts.fillRequired();
    else if (trimmedName.toUcs4().size() > maxNameCodePoints)
        nameError = texts.deckNameTooLong();
    const QString languageError = isValidLanguageTag(language.trimmed()) ? QString() : texts.languageInvalid();
    const QString translationError =
        isValidLanguageTag(translationLanguage.trimmed()) ? QString() : texts.languageInvalid();
    _setErrors(nameError, languageError, translationError);
    if (!nameError_.isEmpty())
        return Field::Name;
    if (!languageError_.isEmpty())
        return Field::Language;
    if (!translationLanguageError_.isEmpty())
        return Field::TranslationLanguage;
    return Field::None;
}

void DeckDialogModel::clear()
{
    _setErrors({}, {}, {});
}

void DeckDialogModel::_setErrors(QString name, QString language, QString translationLanguage)
{
    // Bindings are not woken when a repeated check gives the same three texts.
    if (name == nameError_ && language == languageError_ && translationLanguage == translationLanguageError_)
        return;
    nameError_ = std::move(name);
    languageError_ = std::move(language);
    translationLanguageError_ = std::move(translationLanguage);
    Q_EMIT errorsChanged();
}

} // namespace mnemara
