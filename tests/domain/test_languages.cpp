/*
 * Exercises the language catalogue, tag normalization, labels, lookup, search and speech tag
 * choice through Qt Test slots. A slot ending in _data fills a table, and Qt runs the slot of the
 * same name once per row, reading the columns back by name with QFETCH. The remaining slots call
 * the functions directly. The expected values are tied to the catalogue's content and order, so
 * editing the catalogue can mean editing the numbers and lists here.
 */
#include "domain/languages.h"

#include <QTest>

using namespace mnemara;

// Table columns are stored by meta-type, so std::optional<QString> must be declared before
// addColumn and QFETCH can use it. The macro specializes a global template and therefore stands
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Reduces options to their codes in the same order, so that a search result can be compared as a
// plain list without repeating names and speech tags.
QStringList codes(const QList<LanguageOption> &options)
{
    QStringList result;
    for (const LanguageOption &o : options)
        result << o.code;
    return result;
}
} // namespace

class LanguagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogue()
    {
        // The blank search in suggestions() expects the same 47, so both numbers change together.
        QCOMPARE(languageCatalogue().size(), 47);
        QCOMPARE(languageCatalogue().first().code, QString("en"));
        QCOMPARE(languageCatalogue().last(), (LanguageOption{"la", "Latin", "Латинский", "la"}));
    }

    void normalizing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        // An empty optional stands for a rejected tag. It differs from an optional holding an
        // empty string, which the blank row expects.
        const std::optional<QString> invalid;
        QTest::newRow("region upper-cased") << " PT-br " << std::optional<QString>("pt-BR");
        QTest::newRow("script title-cased") << "zh-hant" << std::optional<QString>("zh-Hant");
        QTest::newRow("script and region") << "sr-latn-rs" << std::optional<QString>("sr-Latn-RS");
        QTest::newRow("numeric region") << "es-419" << std::optional<QString>("es-419");
        QTest::newRow("variant") << "de-de-1996" << std::optional<QString>("de-DE-1996");
        QTest::newRow("upper primary") << "EN" << std::optional<QString>("en");
        // Blank input is accepted and becomes an empty string, so isValidLanguageTag must return
        // true for it.
        QTest::newRow("blank") << "   " << std::optional<QString>("");
        QTest::newRow("word") << "english" << invalid;
        QTest::newRow("one letter") << "e" << invalid;
        QTest::newRow("four letters") << "abcd" << invalid;
        QTest::newRow("underscore") << "es_ES" << invalid;
        QTest::newRow("one-character subtag") << "en-US-x-private" << invalid;
        QTest::newRow("double hyphen") << "en--US" << invalid;
        QTest::newRow("trailing hyphen") << "en-" << invalid;
        // Three subtags after the primary one are accepted; the next row adds a fourth and is
        // rejected.
        QTest::newRow("three further subtags") << "en-Latn-US-1996" << std::optional<QString>("en-Latn-US-1996");
        QTest::newRow("four further subtags") << "en-Latn-US-1996-abc" << invalid;
        QTest::newRow("36 characters") << QString(36, u'a') << invalid;
        QTest::newRow("Cyrillic") << "ру" << invalid;
    }

    void normalizing()
    {
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(normalizeLanguageTag(input), expected);
        // Validity has no column of its own: a tag is valid exactly when normalization gives a
        // value.
        QCOMPARE(isValidLanguageTag(input), expected.has_value());
    }

    void labels_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("ui");
        QTest::addColumn<QString>("label");
        QTest::newRow("exact") << "es" << "en" << "Spanish";
        // es-MX has no entry of its own, so the name comes from es and the tag is appended to keep
        // the region visible.
        QTest::newRow("by primary subtag") << "es-MX" << "en" << "Spanish (es-MX)";
        QTest::newRow("zh-TW") << "zh-TW" << "en" << "Chinese (zh-TW)";
        // The tag matches the pt-BR entry despite its case, so the entry's own name is used and no
        // tag is added.
        QTest::newRow("catalogue region") << "pt-br" << "en" << "Portuguese (Brazil)";
        QTest::newRow("unknown") << "xx" << "en" << "xx";
        QTest::newRow("invalid as typed") << " english " << "en" << "english";
        QTest::newRow("empty") << "" << "en" << "";
        QTest::newRow("Russian interface") << "pt-BR" << "ru" << "Португальский (Бразилия)";
        QTest::newRow("Russian with tag") << "es-MX" << "ru" << "Испанский (es-MX)";
        // The interface code ru gives Russian names, but ru-RU does not count as ru and falls back
        // to English.
        QTest::newRow("other interface codes are English") << "de" << "ru-RU" << "German";
    }

    void labels()
    {
        QFETCH(QString, tag);
        QFETCH(QString, ui);
        QFETCH(QString, label);
        QCOMPARE(languageLabel(tag, ui), label);
    }

    void lookup()
    {
        // An entry for the full tag wins over its primary subtag: pt is in the catalogue too, yet
        // pt-br finds pt-BR. es-MX has no such entry and falls back to es.
        QCOMPARE(languageOptionFor(QStringLiteral("pt-br"))->code, QString("pt-BR"));
        QCOMPARE(languageOptionFor(QStringLiteral("es-MX"))->code, QString("es"));
        QCOMPARE(languageOptionFor(QStringLiteral("xx")), std::nullopt);
        QCOMPARE(languageOptionFor(QStringLiteral("english")), std::nullopt);
        QCOMPARE(languageOptionFor(QString()), std::nullopt);
    }

    void suggestions()
    {
        QCOMPARE(searchLanguages(QStringLiteral("  ")).size(), 47);
        QCOMPARE(codes(searchLanguages(QStringLiteral("кит"))), (QStringList{"zh", "zh-Hans", "zh-Hant"}));
        QCOMPARE(codes(searchLanguages(QStringLiteral("КИТ"))), (QStringList{"zh", "zh-Hans", "zh-Hant"}));
        QCOMPARE(codes(searchLanguages(QStringLiteral("PT"))), (QStringList{"pt", "pt-BR"}));
        const QStringList an = codes(searchLanguages(QStringLiteral("an")));
        QVERIFY(an.contains("de") && an.contains("ja") && an.contains("fa"));
        // indexOf returns -1 for a missing code, which would satisfy the first comparison, so the
        // presence of the three codes is checked beforehand.
        QVERIFY(an.indexOf("de") < an.indexOf("ja") && an.indexOf("ja") < an.indexOf("fa"));
        QVERIFY(!an.contains("en"));
    }

    void speechTags_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("catalogue") << "es" << "en" << std::optional<QString>("es-ES");
        QTest::newRow("fallback") << "" << "ru" << std::optional<QString>("ru-RU");
        // The tag passes through with its own region; falling back to the es entry would turn it
        // into es-ES.
        QTest::newRow("not in catalogue as such") << "es-MX" << "en" << std::optional<QString>("es-MX");
        QTest::newRow("shared speech tag") << "zh-hans" << "en" << std::optional<QString>("zh-CN");
        QTest::newRow("invalid preferred skipped") << "english" << "en" << std::optional<QString>("en-US");
        QTest::newRow("no region") << "la" << "en" << std::optional<QString>("la");
        QTest::newRow("none") << "" << "" << std::optional<QString>();
    }

    void speechTags()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, fallback);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(speechTagFor(preferred, fallback), expected);
    }
};

QTEST_GUILESS_MAIN(LanguagesTest)
#include "test_languages.moc"
