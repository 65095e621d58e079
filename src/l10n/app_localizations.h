#pragma once

#include "l10n/message_keys.h"

#include <QList>
#include <QString>

#include <utility>

namespace mnemara {

// The interface texts in English or Russian. The catalogue holds only its locale; the
// table is chosen at every read, so one object always answers in its locale's language.
class AppLocalizations {
public:
    // A locale name such as "ru_RU", "en-GB" or "iw".
    explicit AppLocalizations(QString localeName = QStringLiteral("en"));

    const QString &localeName() const { return localeName_; }
    // "ru" for a Russian locale, "en" for every other.
    QString languageCode() const;

    // The language part of a locale name, with deprecated codes replaced (iw → he, in → id, …).
    static QString canonicalLanguage(const QString &localeName);
    // English and Russian locales, whatever their region.
    static bool isSupported(const QString &localeName);

    // The text of a key in the current language; the empty text for an unknown key.
    QString text(const QString &key) const;

    // One accessor per key.
#define MNEMARA_MESSAGE_ACCESSOR(name, key) \
    QString name() const { return text(QStringLiteral(#key)); }
    MNEMARA_MESSAGE_KEYS(MNEMARA_MESSAGE_ACCESSOR)
#undef MNEMARA_MESSAGE_ACCESSOR

    // Texts with values: every occurrence of each placeholder is replaced, values unescaped.
    QString changesFailedToSync(qint64 count) const;
    QString changesReplaced(qint64 count) const;
    QString signOutUnsyncedWarning(qint64 count) const;
    QString resultsFound(qint64 count) const;
    QString cardsCount(qint64 count) const;
    QString seedSelected(const QString &name) const;
    QString deckActions(const QString &name) const;
    QString speechNoVoice(const QString &language) const;
    QString cardActions(const QString &name) const;
    QString importDeckCreated(const QString &name) const;
    QString importDeckUpdated(const QString &name) const;
    QString noResultsFor(const QString &query) const;
    QString languagePair(const QString &from, const QString &to) const;
    QString importCardIssue(qint64 index, const QString &reason) const;
    QString importErrorVersion(const QString &value) const;
    QString importErrorDeckNameTooLong(const QString &value) const;
    QString importErrorDeckLanguage(const QString &value) const;
    QString importErrorDeckTranslationLanguage(const QString &value) const;
    QString importIssueUnknownType(const QString &type) const;
    QString importIssueMissingField(const QString &field) const;
    QString importIssueBlankField(const QString &field) const;
    QString importIssueInvalidValue(const QString &field) const;
    QString importWillCreateCount(qint64 count) const;
    QString importCreatedCount(qint64 count) const;
    QString importDuplicatesCount(qint64 count) const;
    QString importFailedCount(qint64 count) const;
    // The chatbot prompt with the example deck document (l10n/import_example.h) in it.
    QString aiImportPrompt() const;
    // The words under the due count ("cards due"), in the form the count asks for.
    QString cardsDue(qint64 count) const;

    // Plural rules: "one"/"other" for English; "one"/"few"/"many" for Russian.
    static QString pluralCategory(qint64 n, const QString &languageCode);
    // The branches of "{count, plural, one{…} other{…}}", category → text.
    static QList<std::pair<QString, QString>> pluralBranches(const QString &message);
    // The branch for n (else "other", else the whole message) with "{count}" filled in.
    QString formatPlural(const QString &message, qint64 n) const;

    // Every key, in catalogue order.
    static QList<QString> keys();

    // The key's text with each "{name}" replaced by its value, in the given order.
    QString fill(const char *key, std::initializer_list<std::pair<const char *, QString>> values) const;

private:
    QString plural(const char *key, qint64 count) const;

    QString localeName_;
};

} // namespace mnemara
