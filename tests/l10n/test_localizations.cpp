/*
 * Checks the English and Russian message tables, the plural rules and the helpers that turn codes,
 * numbers and intervals into text. The first tests walk the whole list of keys and compare the two
 * languages with each other, while the later ones pin exact sentences for chosen numbers and
 * locales. A slot whose name ends in _data fills rows, and Qt Test then runs the slot of the same
 * name once for each row. The slots share no state: those that need an AppLocalizations build
 * their own.
 */
#include "l10n/app_localizations.h"
#include "l10n/catalogue_texts.h"
#include "l10n/catalogue_tables.h"
#include "l10n/import_example.h"
#include "l10n/screen_texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace mnemara;

class LocalizationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bothTablesHoldTheSameKeysAndNoEmptyText()
    {
        // Holds the keys met so far, so that a key used twice in the tables is caught.
        QSet<QString> seen;
        // One count bounds both tables, and they are compared by position: entry i must carry the
        // same key in each, so a message inserted in one language has to go to the same place in
        // the other.
        for (std::size_t i = 0; i < l10n::messageCount; ++i) {
            const QString key = QString::fromLatin1(l10n::englishMessages[i].key);
            QCOMPARE(QString::fromLatin1(l10n::russianMessages[i].key), key);
            // The test comes before the insert; the other way round, each key would find itself
            // and fail.
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
            // Trimming first makes a text of spaces count as empty too.
            QVERIFY2(!QString::fromUtf8(l10n::englishMessages[i].text).trimmed().isEmpty(), qPrintable(key));
            QVERIFY2(!QString::fromUtf8(l10n::russianMessages[i].text).trimmed().isEmpty(), qPrintable(key));
        }
        // These two lines fix the ends of the list, so a message added before the first key or
        // after the last one needs a change here.
        QCOMPARE(AppLocalizations::keys().first(), QString("signIn"));
        QCOMPARE(AppLocalizations::keys().last(), QString("ratingUndone"));
    }

    void placeholdersMatchAcrossLanguages()
    {
        // The names are listed one by one, so a placeholder with a new name is compared only once
        // it is added here. The closing brace must follow the name directly, which keeps the
        // opening of a plural message, "{count, plural,", from matching.
        static const QRegularExpression placeholder(QStringLiteral(R"(\{(count|name|query|from|to|index|reason|value|type|field|tag|reviews|days|date|cards|today|recent|year|target|label)\})"));
        const AppLocalizations en(QStringLiteral("en")), ru(QStringLiteral("ru"));
        for (const QString &key : AppLocalizations::keys()) {
            // Sets leave order and repetition out of the comparison: a translation may move a
            // placeholder, and a Russian plural may repeat one in four branches where English has
            // two.
            QSet<QString> a, b;
            for (const auto &m : placeholder.globalMatch(en.text(key)))
                a.insert(m.captured(0));
            for (const auto &m : placeholder.globalMatch(ru.text(key)))
                b.insert(m.captured(0));
            QVERIFY2(a == b, qPrintable(key));
        }
    }

    // A counted text is a plural message in both languages, and the Russian one has all its forms.
    void pluralMessagesAreComplete()
    {
        const AppLocalizations en(QStringLiteral("en")), ru(QStringLiteral("ru"));
        // Keeps the category names in the order in which the branches are written, so the
        // comparisons below fix that order as well as the names.
        const auto categories = [](const QString &message) {
            QStringList names;
            for (const auto &[category, text] : AppLocalizations::pluralBranches(message))
                names.append(category);
            return names;
        };
        for (const QString &key : AppLocalizations::keys()) {
            // The English text decides whether a key is plural, and the next line makes the
            // Russian one agree in both directions: plural in one language alone fails.
            const bool plural = en.text(key).startsWith(QStringLiteral("{count, plural,"));
            QCOMPARE(ru.text(key).startsWith(QStringLiteral("{count, plural,")), plural);
            if (!plural)
                continue;
            QVERIFY2(categories(en.text(key)) == QStringList({"one", "other"}), qPrintable(key));
            QVERIFY2(categories(ru.text(key)) == QStringList({"one", "few", "many", "other"}), qPrintable(key));
        }
    }

    void localeChoice_data()
    {
        // The language and the support flag are separate columns because a locale without its own
        // texts still gets a language: de_DE reads English, yet isSupported says false.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("supported");
        QTest::newRow("English") << "en" << "en" << true;
        QTest::newRow("English with region") << "en_GB" << "en" << true;
        QTest::newRow("Russian with region") << "ru_UA" << "ru" << true;
        QTest::newRow("Russian, hyphen") << "ru-RU" << "ru" << true;
        QTest::newRow("German reads English") << "de_DE" << "en" << false;
        // canonicalLanguage turns this code into "he", as deprecatedCodes checks, and the row
        // expects that to end at English as well.
        QTest::newRow("deprecated Hebrew code") << "iw" << "en" << false;
    }

    void localeChoice()
    {
        QFETCH(QString, locale);
        QFETCH(QString, language);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizations(locale).languageCode(), language);
        QCOMPARE(AppLocalizations::isSupported(locale), supported);
        // Reading a real message shows that the texts follow the reported language code.
        QCOMPARE(AppLocalizations(locale).good(), language == "ru" ? QString("Хорошо") : QString("Good"));
    }

    // Rows the review screen shows, as the catalogue fixes them.
    void reviewTextsInRussian()
    {
        const AppLocalizations ru(QStringLiteral("ru"));
        QCOMPARE(ru.tapToReveal(), QString("Нажмите на карточку или Space"));
        QCOMPARE(ru.sessionCompleteMessage(), QString("Отличная работа — на сегодня все карточки повторены."));
    }

    void deprecatedCodes()
    {
        // The region is dropped, an old code is replaced by its present one, and upper case is
        // lowered.
        QCOMPARE(AppLocalizations::canonicalLanguage("iw_IL"), QString("he"));
        QCOMPARE(AppLocalizations::canonicalLanguage("in"), QString("id"));
        QCOMPARE(AppLocalizations::canonicalLanguage("RU"), QString("ru"));
    }

    void russianPluralCategories()
    {
        const auto category = [](qint64 n) { return AppLocalizations::pluralCategory(n, "ru"); };
        // The last digit decides unless the last two are 11 to 14: 21 and 101 end in 1 and take
        // "one", while 11 and 111 go to "many".
        for (qint64 n : {1, 21, 101, 1001})
            QCOMPARE(category(n), QString("one"));
        // Last digits 2 to 4 give "few", so 22 and 102 belong here, but 12 and 112 do not.
        for (qint64 n : {2, 3, 4, 22, 23, 24, 102})
            QCOMPARE(category(n), QString("few"));
        // The rest is "many", with 0 among it. 211 ends in 1, but its last two digits are 11.
        for (qint64 n : {0, 5, 11, 12, 14, 19, 20, 25, 30, 111, 112, 114, 211})
            QCOMPARE(category(n), QString("many"));
        QCOMPARE(AppLocalizations::pluralCategory(1, "en"), QString("one"));
        // English has "one" for 1 alone, so 21 is "other" here and "one" in Russian.
        QCOMPARE(AppLocalizations::pluralCategory(0, "en"), QString("other"));
        QCOMPARE(AppLocalizations::pluralCategory(21, "en"), QString("other"));
    }

    void pluralMessages()
    {
        const AppLocalizations en("en"), ru("ru");
        QCOMPARE(en.importCreatedCount(1), QString("1 card created"));
        QCOMPARE(en.importCreatedCount(0), QString("0 cards created"));
        QCOMPARE(ru.importCreatedCount(21), QString("Создана 21 карточка"));
        QCOMPARE(ru.importWillCreateCount(3), QString("Будет создано 3 карточки"));
        QCOMPARE(ru.importDuplicatesCount(11), QString("Пропущено 11 дубликатов"));
        QCOMPARE(ru.importFailedCount(1), QString("Не удалось прочитать 1 карточку"));
        // The count only picks the form here; the number itself is not part of the text.
        QCOMPARE(en.cardsDue(1), QString("card due"));
        QCOMPARE(en.cardsDue(100), QString("cards due"));
        QCOMPARE(ru.cardsDue(1), QString("карточка к повторению"));
        QCOMPARE(ru.cardsDue(22), QString("карточки к повторению"));
        QCOMPARE(ru.cardsDue(11), QString("карточек к повторению"));
        // Counts written into the text agree with their number.
        QCOMPARE(en.cardsCount(1), QString("1 card"));
        QCOMPARE(en.cardsCount(2), QString("2 cards"));
        QCOMPARE(ru.cardsCount(21), QString("21 карточка"));
        QCOMPARE(ru.cardsCount(3), QString("3 карточки"));
        QCOMPARE(ru.cardsCount(5), QString("5 карточек"));
        QCOMPARE(en.changesFailedToSync(1), QString("1 change failed to sync"));
        QCOMPARE(ru.changesFailedToSync(2), QString("2 изменения не синхронизированы"));
        QCOMPARE(en.changesReplaced(1), QString("1 change was replaced by a newer one from another device"));
        QCOMPARE(en.changesReplaced(2), QString("2 changes were replaced by newer ones from another device"));
        // The branch holds the whole sentence, because more than the noun changes with the number:
        // 21 takes a singular participle and a single "версией", 3 a plural of both.
        QCOMPARE(ru.changesReplaced(21), QString("21 изменение заменено более новой версией с другого устройства"));
        QCOMPARE(ru.changesReplaced(3), QString("3 изменения заменены более новыми версиями с другого устройства"));
        QCOMPARE(ru.changesReplaced(5), QString("5 изменений заменено более новыми версиями с другого устройства"));
        // A long sync's progress: both numbers in the language's digits, the noun agreeing
        // with the total.
        QCOMPARE(CatalogueTexts(en).syncProgress(12'400, 50'000), QString("Syncing 12,400 of 50,000 cards"));
        QCOMPARE(CatalogueTexts(en).syncProgress(0, 1), QString("Syncing 0 of 1 card"));
        // After "из" the noun stands in the genitive, so a total of 21 gives "карточки" here,
        // where cardsCount(21) gives "карточка". The message therefore needs branches of its own.
        QCOMPARE(CatalogueTexts(ru).syncProgress(1, 21), QString::fromUtf8("Синхронизация: 1 из 21 карточки"));
        // Russian groups digits with the no-break space U+00A0; an ordinary space in the expected
        // text would not compare equal.
        QCOMPARE(CatalogueTexts(ru).syncProgress(12'400, 50'000),
                 QString::fromUtf8("Синхронизация: 12\u00a0400 из 50\u00a0000 карточек"));
        QCOMPARE(doneOfTotalText(en, "importingCardsOf", 4'000, 50'000), QString("Importing 4,000 of 50,000 cards"));
        QCOMPARE(doneOfTotalText(ru, "importingCardsOf", 1, 3), QString::fromUtf8("Импорт: 1 из 3 карточек"));
        // Only the opening is compared; the space after the full stop shows that more text
        // follows.
        QVERIFY(en.signOutUnsyncedWarning(1).startsWith("You have 1 unsynced change. "));
        QVERIFY(ru.signOutUnsyncedWarning(5).startsWith(QString::fromUtf8("У вас 5 несинхронизированных изменений.")));
        // Malformed messages: no branches, or a missing category falls back.
        QCOMPARE(AppLocalizations::pluralBranches("plain {count}"), (QList<std::pair<QString, QString>>{}));
        // 5 is "other" in English and the message has no such branch, so it comes back whole, with
        // its "#" unfilled.
        QCOMPARE(en.formatPlural("{count, plural, one{# one}}", 5), QString("{count, plural, one{# one}}"));
        // Of two branches for one category the later wins, and braces inside a branch are matched:
        // 2 picks "c {count}", which is then filled to "c 2".
        QCOMPARE(en.formatPlural("{count, plural, one{a} other{b {count}} other{c {count}}}", 2), QString("c 2"));
        // The unclosed last branch does not spoil the finished one before it, which 1 selects.
        QCOMPARE(en.formatPlural("{count, plural, one{a} other{b", 1), QString("a"));
    }

    void placeholdersAreFilledEverywhereAndUnescaped()
    {
        const AppLocalizations en("en");
        // The number goes in without digit grouping, unlike the progress texts above.
        QCOMPARE(en.changesFailedToSync(1234567), QString("1234567 changes failed to sync"));
        // The query appears as typed, markup characters included, so the result is plain text and
        // not HTML.
        QCOMPARE(en.noResultsFor("<b>&\"x\"</b>"), QString("Nothing found for “<b>&\"x\"</b>”"));
        QCOMPARE(en.importCardIssue(2, "says {reason}"), QString("Card 2: says {reason}"));
        // A value put in first is itself searched when the next one is filled: the "{to}" given as
        // the first language is replaced along with the message's own, so both sides read "ru".
        QCOMPARE(en.languagePair("{to}", "ru"), QString("ru → ru"));
        QCOMPARE(AppLocalizations("ru").deckActions("Испанский"), QString("Действия с колодой «Испанский»"));
    }

    void importIssueTexts_data()
    {
        // The index is shown as given, so cards count from 1; the rows about the document as a
        // whole pass 0 and show no card number.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        QTest::newRow("document") << "en" << "empty" << 0 << "" << "Paste the JSON the assistant answered with";
        QTest::newRow("malformed hides the detail") << "en" << "malformedJson" << 0 << "parse error at 3"
                                                    << "This is not valid JSON — copy the whole block, from { to }";
        QTest::newRow("version") << "en" << "unsupportedVersion" << 0 << "2" << "Unsupported format version: 2";
        QTest::newRow("card") << "en" << "missingField" << 3 << "back" << "Card 3: the field “back” is missing";
        QTest::newRow("card, Russian") << "ru" << "blankField" << 1 << "front" << "Карточка 1: поле «front» пустое";
        // A code without a text of its own falls back to the general message, with no trace of the
        // code in it.
        QTest::newRow("unknown code") << "en" << "mystery" << 0 << "" << "Something went wrong";
    }

    void importIssueTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(int, index);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        QCOMPARE(importIssueText(AppLocalizations(locale), code, index, detail), text);
    }

    void intervalsOnRatingButtons_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        // formatInterval takes days, so a minute is 1/1440.
        const double minute = 1.0 / (24 * 60);
        QTest::newRow("60 seconds") << "en" << minute << "1m";
        QTest::newRow("10 minutes") << "en" << 10 * minute << "10m";
        // Six seconds still show as one minute, so the button does not read "0m".
        QTest::newRow("a few seconds") << "en" << 0.1 * minute << "1m";
        // Minutes are not rounded to the nearest: 59.6 gives 59m, never "60m".
        QTest::newRow("59.6 minutes") << "en" << 59.6 * minute << "59m";
        // 0.1 day is 2.4 hours, shown without the fraction.
        QTest::newRow("0.1 day") << "en" << 0.1 << "2h";
        QTest::newRow("1.0 day") << "en" << 1.0 << "1d";
        QTest::newRow("2.44 days") << "en" << 2.44 << "2.4d";
        QTest::newRow("2.45 days, half away from zero") << "en" << 2.45 << "2.5d";
        // 9.96 rounds to 10.0 and keeps its decimal, while 37.5 below loses it and rounds up to
        // 38d.
        QTest::newRow("9.96 days") << "en" << 9.96 << "10.0d";
        QTest::newRow("37.5 days") << "en" << 37.5 << "38d";
        QTest::newRow("Russian") << "ru" << 0.1 << "2ч";
    }

    void intervalsOnRatingButtons()
    {
        QFETCH(QString, locale);
        QFETCH(double, days);
        QFETCH(QString, text);
        QCOMPARE(formatInterval(AppLocalizations(locale), days), text);
    }

    void cardTypeLabels()
    {
        const AppLocalizations en("en"), ru("ru");
        QCOMPARE(cardTypeLabel(en, "basic_reversed"), QString("Basic + reversed"));
        QCOMPARE(cardTypeLabel(ru, "cloze"), QString("Пропуск (cloze)"));
        // An unknown type is labelled like a basic card.
        QCOMPARE(cardTypeLabel(en, "mystery"), QString("Basic"));
    }

    void promptsShowTheOneExample()
    {
        for (const char *language : {"en", "ru"}) {
            const QString prompt = AppLocalizations(language).aiImportPrompt();
            // The example must stand as a paragraph of its own after a colon. Comparing with
            // importExampleDocument() ties the prompt to the same document that the program
            // supplies elsewhere in the code.
            QVERIFY(prompt.contains(":\n\n" + importExampleDocument() + "\n\n"));
            QVERIFY(!prompt.contains("{example}"));
        }
        QVERIFY(AppLocalizations("en").aiImportPrompt().startsWith("You are my foreign-language teacher"));
    }
};

// The main function made here needs no display. The .moc include after it is required because a
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(LocalizationsTest)
#include "test_localizations.moc"
