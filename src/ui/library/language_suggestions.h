#pragma once

#include "domain/languages.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class LocalizationState;

// The language field's suggestions and the line under it. The suggestions are the
// catalogue entries matching the typed text (all of them for a blank text), named in the
// interface language; the keyboard moves a highlight through them. The line names the
// typed tag ("Spanish (es-MX)"), says nothing for an invalid one, and says the field is
// optional while it is empty.
class LanguageSuggestions : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n WRITE setL10n NOTIFY l10nChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString tag READ tag NOTIFY textChanged)
    Q_PROPERTY(QString supportingText READ supportingText NOTIFY supportingTextChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
    Q_PROPERTY(int maxLength READ maxLengthValue CONSTANT)

public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole };
    static constexpr int maxLength = 35;

    explicit LanguageSuggestions(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static int maxLengthValue() { return maxLength; }
    LocalizationState *l10n() const { return l10n_; }
    void setL10n(LocalizationState *l10n);
    const QString &text() const { return text_; }
    // The suggestions and the line follow the trimmed text only.
    void setText(const QString &text);
    const QString &tag() const { return tag_; }
    const QString &supportingText() const { return supportingText_; }
    int count() const { return int(options_.size()); }
    // -1 when nothing is highlighted.
    int highlighted() const { return highlighted_; }
    void setHighlighted(int row);

    // Up and Down: moves the highlight, wrapping; from none, Down starts at the first.
    Q_INVOKABLE void moveHighlight(int step);
    // The code of the highlighted suggestion, or the empty text.
    Q_INVOKABLE QString highlightedCode() const;
    // A suggestion clicked: highlights it and announces its code.
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void l10nChanged();
    void textChanged();
    void supportingTextChanged();
    void countChanged();
    void highlightedChanged();
    void chosen(const QString &code);

private:
    void _refresh();
    QString _interfaceLanguage() const;

    QPointer<LocalizationState> l10n_;
    QString text_;
    QString tag_;
    QString supportingText_;
    QList<LanguageOption> options_;
    int highlighted_ = -1;
};

} // namespace mnemara
