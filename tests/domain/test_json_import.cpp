/*
 * Checks the path from pasted text to an import plan. Text is first cut down to its JSON, then
 * parsed into either a bundle or one issue for the whole document. Inside a bundle, faulty cards
 * become numbered issues while the good ones are kept. The last stage compares duplicate keys
 * within the bundle and against stored cards to decide what to create. Small helpers build
 * documents around the part under test, so that a failure points to that part, and the tests share
 * only constants.
 */
#include "domain/json_import.h"

#include <QTest>

using namespace mnemara;

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, and the data tables
// below have optional text columns.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A document with the given card entries and deck members.
QString document(const QString &cards, const QString &deck = QStringLiteral(R"("name":"Spanish")"),
                 const QString &extra = QString())
{
    // extra lands in front of "deck", so it must bring its own trailing comma, as in "version":2,
    // with the comma included. The three-argument arg() replaces all markers in one pass, so a
    // percent sign inside the inserted text is left alone.
    return QStringLiteral(R"({%1"deck":{%2},"cards":[%3]})").arg(extra, deck, cards);
}

const QString basicCard = QStringLiteral(R"({"type":"basic","fields":{"front":"Hola","back":"Hello"}})");

ImportIssue documentIssueOf(const QString &text)
{
    // A parse that succeeds has no issue. The made-up code "<bundle>" then makes the comparison
    // fail with a readable message instead of reading an empty optional.
    const ImportParse parse = parseImportJson(text);
    return parse.issue.value_or(ImportIssue{QStringLiteral("<bundle>")});
}

// A card as it would already be stored. Every row gets the same id and deck, so rows differ only
// by type and fields.
CardRow storedCard(const QString &type, const QString &fields)
{
    return CardRow{.accountId = "u", .id = "c", .deckId = "d", .cardType = type, .fieldsJson = fields};
}

} // namespace

// QTest runs each private slot as a test, except that a slot ending in _data supplies the rows for
// the test of the same name. Column names there must match the QFETCH names.
class JsonImportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extraction_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<std::optional<QString>>("extracted");
        // A table cell must have exactly its column's type, so the optional is spelled out; a
        // plain literal would be taken as a QString.
        QTest::newRow("fenced") << "```json\n{\"a\":1}\n```" << std::optional<QString>(R"({"a":1})");
        QTest::newRow("fenced without closing") << "```\n{\"a\":1}" << std::optional<QString>(R"({"a":1})");
        // The cut ends at the last closing brace, not the first, or the nested object would lose
        // its outer brace.
        QTest::newRow("prose around") << "Here you go: {\"a\":{}} Enjoy!" << std::optional<QString>(R"({"a":{}})");
        // An array is passed on trimmed rather than dropped, which lets the parser answer
        // notAnObject instead of malformedJson.
        QTest::newRow("array kept") << " [1, 2] " << std::optional<QString>("[1, 2]");
        QTest::newRow("blank") << "   " << std::optional<QString>();
        // Both braces are there, but the last "}" comes before the first "{", so they enclose
        // nothing.
        QTest::newRow("closing before opening") << "} nothing {" << std::optional<QString>();
    }

    void extraction()
    {
        QFETCH(QString, pasted);
        QFETCH(std::optional<QString>, extracted);
        QCOMPARE(extractJsonObject(pasted), extracted);
    }

    void documentIssues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::optional<QString>>("detail");
        const std::optional<QString> none;
        QTest::newRow("empty") << "  \n " << "empty" << none;
        // No JSON is found to decode, so unlike the malformed documents further down this issue
        // has no detail.
        QTest::newRow("no object") << "hello" << "malformedJson" << none;
        QTest::newRow("top-level array") << "[1]" << "notAnObject" << none;
        // The deck and the card are valid in the version rows, leaving the version as the only
        // possible cause.
        QTest::newRow("version 2") << document(basicCard, R"("name":"x")", R"("version":2,)") << "unsupportedVersion"
                                   << std::optional<QString>("2");
        QTest::newRow("version text 1.0") << document(basicCard, R"("name":"x")", R"("version":"1.0",)")
                                          << "unsupportedVersion" << std::optional<QString>("1.0");
        QTest::newRow("version true") << document(basicCard, R"("name":"x")", R"("version":true,)")
                                      << "unsupportedVersion" << std::optional<QString>("true");
        QTest::newRow("deck missing") << R"({"cards":[]})" << "deckMissing" << none;
        QTest::newRow("deck an array") << R"({"deck":[],"cards":[]})" << "deckMissing" << none;
        QTest::newRow("deck name blank") << document(basicCard, R"("name":"  ")") << "deckNameBlank" << none;
        QTest::newRow("deck name an object") << document(basicCard, R"("name":{})") << "deckNameBlank" << none;
        // The detail carries the limit, 200, not the length that was found.
        QTest::newRow("deck name too long") << document(basicCard, QStringLiteral(R"("name":"%1")").arg(QString(201, u'я')))
                                            << "deckNameTooLong" << std::optional<QString>("200");
        // The detail shows the value after trimming, without the spaces that were pasted.
        QTest::newRow("language invalid") << document(basicCard, R"("name":"x","language":" english ")")
                                          << "deckLanguageInvalid" << std::optional<QString>("english");
        QTest::newRow("translation invalid") << document(basicCard, R"("name":"x","translation_language":"e")")
                                             << "deckTranslationLanguageInvalid" << std::optional<QString>("e");
        QTest::newRow("cards missing") << R"({"deck":{"name":"x"}})" << "cardsMissing" << none;
        QTest::newRow("cards an object") << R"({"deck":{"name":"x"},"cards":{}})" << "cardsMissing" << none;
        QTest::newRow("cards empty") << document("") << "cardsEmpty" << none;
    }

    void documentIssues()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QFETCH(std::optional<QString>, detail);
        const ImportIssue issue = documentIssueOf(text);
        QCOMPARE(issue.code, code);
        // Index 0 stands for the document as a whole; card issues count from 1.
        QCOMPARE(issue.cardIndex, 0);
        QCOMPARE(issue.detail, detail);
    }

    // Whatever is pasted, the answer is an issue, never a crash or a runaway parse.
    void hostileDocumentsAreMalformedJson_data()
    {
        QTest::addColumn<QString>("text");
        // 1e400 is well-formed JSON but larger than a double can hold, about 1.8e308, so it has to
        // be refused as a number.
        QTest::newRow("field beyond the double range")
            << R"({"deck":{"name":"Food"},"cards":[{"type":"basic","fields":{"front":"a","back":1e400}}]})";
        QTest::newRow("version beyond the double range") << R"({"version":1e400,"deck":{"name":"Food"},"cards":[]})";
        // The document object adds one level to the 64 arrays, giving 65. All brackets are closed,
        // so depth is the only fault.
        QTest::newRow("nested 65 deep")
            << QStringLiteral(R"({"deck":{"name":"x"},"cards":%1%2})").arg(QString(64, u'['), QString(64, u']'));
        QTest::newRow("a run of unclosed brackets")
            << QStringLiteral(R"({"deck":{"name":"x"},"cards":%1})").arg(QString(200000, u'['));
    }

    void hostileDocumentsAreMalformedJson()
    {
        QFETCH(QString, text);
        const ImportIssue issue = documentIssueOf(text);
        QCOMPARE(issue.code, QString("malformedJson"));
        QVERIFY(issue.detail && !issue.detail->isEmpty());
    }

    void nestingUpToTheLimitIsRead()
    {
        // 63 arrays inside the document object: 64 levels in all.
        const QString deep = QStringLiteral(R"({"deck":{"name":"x"},"cards":[{"type":"basic","fields":{"front":"a","back":"b"},"tags":%1%2}]})")
                                 .arg(QString(60, u'['), QString(60, u']'));
        QVERIFY(parseImportJson(deep).bundle);
    }

    void malformedJsonKeepsTheDecodersMessage()
    {
        // The comma after "x" is the fault. The braces still balance, so the whole text reaches
        // the decoder and its message comes back as the detail.
        const ImportIssue issue = documentIssueOf(QStringLiteral(R"({"deck": {"name": "x",}})"));
        QCOMPARE(issue.code, QString("malformedJson"));
        QVERIFY(issue.detail && issue.detail->contains(QStringLiteral("parse error")));
    }

    void acceptedVersionsAndDeckValues()
    {
        // Text is trimmed before it is read, and null passes like a missing version. The number
        // 1.9 is accepted, although the text "1.0" is refused in the table above.
        for (const char *version : {"1", "\" 1 \"", "1.9", "null"}) {
            const auto parse =
                parseImportJson(document(basicCard, R"("name":42,"language":" ES ","color":"#FF0000")",
                                         QStringLiteral(R"("version":%1,)").arg(QLatin1String(version))));
            QVERIFY2(parse.bundle, version);
            // The number 42 becomes text, the language is trimmed and lowercased, the color stays
            // as written, and values not given are empty. The extra parentheses keep the commas in
            // the braces from splitting the macro's arguments.
            QCOMPARE(parse.bundle->deck, (ImportDeckSpec{"42", "", "#FF0000", "es", ""}));
        }
        // The limit is inclusive and counts characters: this letter takes two bytes in UTF-8, so
        // 200 of them would exceed a limit of 200 bytes.
        const auto longest = parseImportJson(document(basicCard, QStringLiteral(R"("name":"%1")").arg(QString(200, u'я'))));
        QVERIFY(longest.bundle);
    }

    void cardIssues()
    {
        // The order matters, since issues name cards by position. Each faulty card gives one
        // issue, the first found: card 5 also lacks its back, but only the front is reported.
        // Types are trimmed (11) but case-sensitive (3).
        const QString cards = QStringList{
            basicCard,                                                                    // 1 ok
            "7",                                                                          // 2
            R"({"type":"Basic","fields":{}})",                                            // 3
            R"({"type":"basic"})",                                                        // 4
            R"({"type":"basic","fields":{"front":{}}})",                                  // 5
            R"({"type":"basic","fields":{"front":"a"}})",                                 // 6
            R"({"type":"basic","fields":{"front":"a","back":null}})",                     // 7
            R"({"type":"basic","fields":{"front":"a","back":"  "}})",                     // 8
            R"({"type":"cloze","fields":{"text":"no deletion"}})",                        // 9
            R"({"type":"sentence","fields":{"word":"w","sentence":"s","translation":[]}})",  // 10
            R"({"type":" cloze ","fields":{"text":"a {{c1::b}}"}})",                      // 11 ok
        }.join(u',');
        const auto parse = parseImportJson(document(cards));
        QVERIFY(parse.bundle);
        QCOMPARE(parse.bundle->cards.size(), 2);
        // A null counts as blank (7), while an absent key counts as missing (6). A sentence card
        // may leave out its translation, yet one of the wrong kind is still refused (10).
        const QList<ImportIssue> expected{
            {"cardNotAnObject", 2, std::nullopt},   {"unknownType", 3, QString("Basic")},
            {"fieldsMissing", 4, std::nullopt},     {"invalidFieldValue", 5, QString("front")},
            {"missingField", 6, QString("back")},   {"blankField", 7, QString("back")},
            {"blankField", 8, QString("back")},     {"clozeNoDeletion", 9, std::nullopt},
            {"invalidFieldValue", 10, QString("translation")},
        };
        QCOMPARE(parse.bundle->issues, expected);
    }

    void cardValues()
    {
        // The second card is split over two adjacent literals, which the compiler joins, so there
        // is no comma between them.
        const QString cards = QStringList{
            R"({"type":"basic","fields":{"front":42,"back":true,"extra":"ignored"},"tags":"verbs, nouns"})",
            R"({"type":"sentence","fields":{"word":" w ","sentence":"s","definition":"d","translation":""},)"
            R"("tags":["A2","a2"," ",null,{},3]})",
        }.join(u',');
        const auto parse = parseImportJson(document(cards));
        QVERIFY(parse.bundle);
        const ImportCardSpec &basic = parse.bundle->cards[0];
        QCOMPARE(basic.fields.entries(), (QList<std::pair<QString, QString>>{{"front", "42"}, {"back", "true"}}));
        // Tags given as one text stay one tag; the comma does not split them.
        QCOMPARE(basic.tags, QStringList{"verbs, nouns"});
        const ImportCardSpec &sentence = parse.bundle->cards[1];
        // The blank optional translation is left out instead of being stored empty.
        QCOMPARE(sentence.fields.entries(),
                 (QList<std::pair<QString, QString>>{{"word", "w"}, {"sentence", "s"}, {"definition", "d"}}));
        // "a2" repeats "A2" apart from case, so the first spelling stays. The blank, the null and
        // the object are dropped, and 3 becomes text.
        QCOMPARE(sentence.tags, (QStringList{"A2", "3"}));
    }

    void fencedChatbotAnswer()
    {
        const QString answer = "Sure! Here is your deck:\n\n```json\n" + document(basicCard) + "\n```\nGood luck!";
        // The fence is not at the start, so the first "{" to the last "}" is taken.
        QVERIFY(parseImportJson(answer).bundle);
        QVERIFY(parseImportJson("```json\n" + document(basicCard) + "\n```").bundle);
    }

    void duplicateKeys()
    {
        CardFields a;
        a.set("front", "  Hola \t Mundo ");
        CardFields b;
        b.set("front", "hola mundo");
        // Keys ignore case, outer spaces and the length of inner whitespace, so both fronts become
        // the same key. The type is not part of it, so a basic and a reversed card can be
        // duplicates.
        QCOMPARE(importDuplicateKey("basic", a), importDuplicateKey("basic_reversed", b));
        CardFields cloze;
        cloze.set("text", "HOLA mundo");
        QCOMPARE(importDuplicateKey("cloze", cloze), importDuplicateKey("basic", b));
        CardFields sentence;
        sentence.set("word", "w");
        // The separator follows the word even when no other field is set, which keeps this key
        // different from the bare word.
        QCOMPARE(importDuplicateKey("sentence", sentence), QString("w") + QChar(1));
    }

    void planning()
    {
        const QString cards = QStringList{
            R"({"type":"basic","fields":{"front":"Hola","back":"1"}})",
            R"({"type":"basic_reversed","fields":{"front":"  hola ","back":"2"}})",
            R"({"type":"cloze","fields":{"text":"a {{c1::b}}"}})",
            R"({"type":"sentence","fields":{"word":"gato","sentence":"s"}})",
            R"({"type":"basic","fields":{"front":"Adiós","back":"3"}})",
            R"({"type":"nope","fields":{}})",
        }.join(u',');
        const ImportBundle bundle = *parseImportJson(document(cards, R"("name":"Food ")")).bundle;

        // "Food " must match "food" despite case and the trailing space, and the match is the
        // second deck, so returning the first one would fail.
        const std::vector<DeckRow> decks{{.accountId = "u", .id = "d0", .name = "Drinks"},
                                         {.accountId = "u", .id = "d1", .name = "food"}};
        const auto target = matchImportDeck(decks, bundle.deck.name);
        QVERIFY(target && target->id == "d1");
        QVERIFY(!matchImportDeck(decks, "Fruit"));

        // With no deck and no stored keys, duplicates can only come from the bundle itself. Of
        // five valid cards "  hola " repeats "Hola", which leaves four to create, and the unknown
        // type is the one issue.
        const ImportPlan fresh = buildImportPlan(std::nullopt, QSet<QString>{}, bundle);
        QCOMPARE(fresh.toCreate.size(), 4);
        QCOMPARE(fresh.duplicateCount, 1);
        QCOMPARE(fresh.issueCount, 1);
        // The counts do not follow the document, where the cloze card comes before the sentence
        // card. The reversed card was a duplicate, so its type is absent.
        QCOMPARE(fresh.countByType(),
                 (QList<std::pair<QString, int>>{{"basic", 2}, {"sentence", 1}, {"cloze", 1}}));

        // The stored "HOLA" now matches both hola cards and the stored cloze matches the third,
        // making three duplicates. Only "gato" and "Adiós" are left to create.
        const ImportPlan again =
            buildImportPlan(target,
                            importDuplicateKeys({storedCard("basic", R"({"front":"HOLA"})"),
                                                 storedCard("cloze", R"({"text":"A {{c1::b}}"})")}),
                            bundle);
        QCOMPARE(again.toCreate.size(), 2);
        QCOMPARE(again.duplicateCount, 3);
        QCOMPARE(again.existingDeck->id, QString("d1"));
    }

    void largeDocumentParses()
    {
        QStringList cards;
        cards.reserve(40'000);
        // The number makes every front different. The padding alone gives 8 million characters,
        // and the JSON around it brings the text past the 10 million checked below.
        for (int i = 0; i < 40'000; ++i)
            cards << QStringLiteral(R"({"type":"basic","fields":{"front":"word %1 слово","back":"%2"}})").arg(i).arg(QString(200, u'x'));
        const QString text = document(cards.join(u','));
        QVERIFY(text.size() > 10'000'000);
        const auto parse = parseImportJson(text);
        QVERIFY(parse.bundle);
        QCOMPARE(parse.bundle->cards.size(), 40'000);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. Because the Q_OBJECT
// class is defined in a source file, its moc output has to be included after it.
QTEST_GUILESS_MAIN(JsonImportTest)
#include "test_json_import.moc"
