/*
 * Checks how card JSON becomes searchable text and tags, and how a query becomes a LIKE pattern,
 * with plain function calls and no store. Text and pattern are both lower-cased, so a search finds
 * a match when the two fold letters alike. Qt Test runs each _data slot first and then its
 * namesake once per row.
 */
#include "db/search_index.h"

#include <QTest>

using namespace mnemara;

using TagEntries = std::vector<std::pair<QString, QString>>;

class SearchIndexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchText_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fields in stored order, then tags")
            << R"({"word":"Gato","back":"Кошка"})" << R"(["Animal"," noun "])" << "gato\nкошка\nanimal\nnoun";
        QTest::newRow("numbers by their digits") << R"({"n":50,"x":4.5,"b":true})" << "[]" << "50\n4.5\ntrue";
        QTest::newRow("broken tags give fields only") << R"({"front":"A"})" << "not json" << "a";
        // Each column is parsed on its own: the unusable fields add nothing, while the tag "T"
        // still gives "t".
        QTest::newRow("fields not an object") << R"(["a"])" << R"(["T"])" << "t";
        QTest::newRow("empty tags left out") << R"({})" << R"(["", "  ", "x"])" << "x";
        QTest::newRow("full Unicode lower-casing") << R"({"a":"ÀÉÎ Ёлка"})" << "[]" << "àéî ёлка";
    }

    void searchText()
    {
        QFETCH(QString, fields);
        QFETCH(QString, tags);
        QFETCH(QString, expected);
        QCOMPARE(cardSearchText(fields, tags), expected);
    }

    void indexableTagsKeepTheFirstWrittenForm()
    {
        // Tags are compared trimmed and lower-cased, so three spellings collapse into the key
        // "verb", paired with "Verb".
        QCOMPARE(indexableTags(QStringLiteral(R"(["Verb", "verb ", "VERB", "Глагол", "глагол"])")),
                 (TagEntries{{"verb", "Verb"}, {"глагол", "Глагол"}}));
        QCOMPARE(indexableTags(QStringLiteral("{}")), TagEntries{});
    }

    void likeEscaping_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("pattern");
        // The outer % signs are wildcards; the typed one gets a backslash and matches itself.
        QTest::newRow("percent") << "50%" << R"(%50\%%)";
        QTest::newRow("underscore") << "a_b" << R"(%a\_b%)";
        QTest::newRow("backslash") << R"(a\b)" << R"(%a\\b%)";
        QTest::newRow("capitals folded") << "ПРИВЕТ" << "%привет%";
        QTest::newRow("outside the basic plane") << "x😀y" << "%x😀y%";
    }

    void likeEscaping()
    {
        QFETCH(QString, query);
        QFETCH(QString, pattern);
        QCOMPARE(likePattern(query), pattern);
    }
};

QTEST_GUILESS_MAIN(SearchIndexTest)
#include "test_search_index.moc"
