/*
 * Offers the languages that match a typed text as list rows and keeps a line of explanation beside
 * them. A new trimmed text drives the work: it is searched, the rows are reset if the result
 * differs, the highlight is dropped and the line is rebuilt. A change of interface language alters
 * only wording, since names are looked up each time a row is read. The highlight is a row number
 * into the current result, so it means nothing after another search.
 */
#include "ui/library/language_suggestions.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_state.h"

namespace mnemara {

LanguageSuggestions::LanguageSuggestions(QObject *parent) : QAbstractListModel(parent)
{
    options_ = searchLanguages(QString());
}

int LanguageSuggestions::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(options_.size());
}

QVariant LanguageSuggestions::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const LanguageOption &option = options_[index.row()];
    switch (role) {
    case CodeRole: return option.code;
    case Qt::DisplayRole:
    case NameRole: return option.name(_interfaceLanguage());
    default: return {};
    }
}

QHash<int, QByteArray> LanguageSuggestions::roleNames() const
{
    return {{CodeRole, "code"}, {NameRole, "name"}};
}

void LanguageSuggestions::setL10n(LocalizationState *l10n)
{
    const bool changed = followLanguage(l10n_, l10n, this, [this] {
        // Names follow the interface language.
        if (!options_.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(options_.size()) - 1), {NameRole, Qt::DisplayRole});
        // The line under the field is in the interface language too, so it is rebuilt along with
        // the names.
        _refresh();
    });
    if (!changed)
        return;
    Q_EMIT l10nChanged();
    _refresh();
}

void LanguageSuggestions::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    const QString tag = text.trimmed();
    const bool newTag = tag != tag_;
    tag_ = tag;
    // Sent only once tag_ is updated as well, because this signal announces both properties.
    // Typing a space after "es" ends here: the text differs, the tag does not.
    Q_EMIT textChanged();
    if (!newTag)
        return;
    const QList<LanguageOption> options = searchLanguages(tag_);
    if (options != options_) {
        const bool countChanges = options.size() != options_.size();
        beginResetModel();
        options_ = options;
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
    }
    setHighlighted(-1);
    _refresh();
}

void LanguageSuggestions::setHighlighted(int row)
{
    // A row outside the list counts as no highlight: with 3 rows, 3 and -5 both become -1.
    const int next = row >= 0 && row < count() ? row : -1;
    if (next == highlighted_)
        return;
    highlighted_ = next;
    Q_EMIT highlightedChanged();
}

void LanguageSuggestions::moveHighlight(int step)
{
    if (options_.isEmpty())
        return;
    const int n = count();
    // The remainder is taken twice because C++ keeps the sign: with 5 rows, going up from row 0
    // gives -1 % 5 = -1, then (-1 + 5) % 5 = 4, the last row.
    if (highlighted_ < 0)
        setHighlighted(step > 0 ? 0 : n - 1);
    else
        setHighlighted(((highlighted_ + step) % n + n) % n);
}

QString LanguageSuggestions::highlightedCode() const
{
    return highlighted_ >= 0 ? options_[highlighted_].code : QString();
}

void LanguageSuggestions::choose(int row)
{
    if (row < 0 || row >= count())
        return;
    setHighlighted(row);
    Q_EMIT chosen(options_[row].code);
}

QString LanguageSuggestions::_interfaceLanguage() const
{
    return l10n_ ? AppLocalizations::canonicalLanguage(l10n_->localeName()) : QStringLiteral("en");
}

void LanguageSuggestions::_refresh()
{
    QString line;
    // A tag that is neither empty nor valid matches no branch and leaves the line empty.
    if (tag_.isEmpty())
        line = l10n_ ? l10n_->catalogue().languageOptional() : QString();
    else if (isValidLanguageTag(tag_))
        line = languageLabel(tag_, _interfaceLanguage());
    if (line != supportingText_) {
        supportingText_ = line;
        Q_EMIT supportingTextChanged();
    }
}

} // namespace mnemara
