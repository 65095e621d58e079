/*
 * Checks how stored card JSON becomes what a user sees: cloze text, card faces, list titles and
 * subtitles, decoded fields and tags, and validation errors. Most slots are table-driven, with a
 * _data slot supplying the rows for the slot of the same name. Reading is lenient, so broken JSON
 * or an unknown card type still gives a face, while validation reports problems by throwing. The
 * face tests build a CardRow from JSON text and pass it to the three display functions, which must
 * agree on the same card.
 */
#include "domain/models.h"

#include <QTest>

using namespace mnemara;

namespace {

// Sets just the three members that the display functions are tested with and leaves the others at
// their defaults.
CardRow cardOf(const QString &type, const QString &fields, const QString &sched = QStringLiteral("{}"))
{
    return CardRow{.cardType = type, .fieldsJson = fields, .schedJson = sched};
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class ModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cloze_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasDeletion");
        QTest::addColumn<QString>("masked");
        QTest::addColumn<QString>("revealed");
        QTest::newRow("answer and hint") << "Como una {{c1::manzana::fruta}} cada mañana." << true
                                         << "Como una [fruta] cada mañana." << "Como una manzana cada mañana.";
        // A marker needs some content to be recognized. With nothing after the separator, the text
        // is left as typed by both masking and revealing.
        QTest::newRow("empty content is no deletion") << "{{c1::}}" << false << "{{c1::}}" << "{{c1::}}";
        // A marker with a blank answer is still replaced, by its hint or by the trimmed answer,
        // which is empty here. It does not count as a deletion, because there would be nothing to
        // recall.
        QTest::newRow("blank answer") << "{{c1:: ::x}}" << false << "[x]" << "";
        QTest::newRow("blank hint") << "{{c2::a::}}" << true << "[...]" << "a";
        // The content splits at the first separator: a is the answer and the whole rest, b::c, is
        // the hint.
        QTest::newRow("hint keeps later separators") << "{{c1::a::b::c}}" << true << "[b::c]" << "a";
        QTest::newRow("several deletions") << "x {{c1::a}} y {{c3::b}}" << true << "x [...] y [...]" << "x a y b";
        QTest::newRow("line break inside") << "Q: {{c1::line\nbreak}}!" << true << "Q: [...]!" << "Q: line\nbreak!";
        // The first closing braces end the marker. A greedy match would run to the last pair and
        // swallow " and " into the answer.
        QTest::newRow("lazy match stops at the first closing") << "{{c1::a}} and }}" << true << "[...] and }}"
                                                                << "a and }}";
        // The number may have several digits, and the answer is trimmed: " люблю " is revealed
        // without its spaces, so the surrounding text keeps single ones.
        QTest::newRow("Cyrillic and emoji") << "Я {{c10:: люблю ::глагол}} 🍎" << true << "Я [глагол] 🍎"
                                            << "Я люблю 🍎";
        QTest::newRow("c without digits") << "{{c::a}}" << false << "{{c::a}}" << "{{c::a}}";
        QTest::newRow("capital C") << "{{C1::a}}" << false << "{{C1::a}}" << "{{C1::a}}";
    }

    void cloze()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasDeletion);
        QFETCH(QString, masked);
        QFETCH(QString, revealed);
        QCOMPARE(clozeHasDeletion(text), hasDeletion);
        QCOMPARE(clozeMasked(text), masked);
        QCOMPARE(clozeRevealed(text), revealed);
    }

    // The title and subtitle have their own columns because they do not simply repeat the question
    // and answer: a reversed card swaps its faces but keeps its title.
    void faces_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("sched");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<QString>>("questionDetail");
        QTest::addColumn<std::optional<QString>>("answerDetail");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("subtitle");
        const std::optional<QString> none;
        const QString fresh = "{}";

        QTest::newRow("basic") << "basic" << R"({"front":"F","back":"B"})" << fresh << "F" << "B" << none << none
                               << "F" << std::optional<QString>("B");
        QTest::newRow("reversed, forward pass") << "basic_reversed" << R"({"front":"F","back":"B"})"
                                                << R"({"reps":0})" << "F" << "B" << none << none << "F"
                                                << std::optional<QString>("B");
        // Odd reps turn the card round: with reps 3 the back is asked and the front is the answer.
        // The list still shows F and B, so an entry does not change its name between reviews.
        QTest::newRow("reversed, odd reps") << "basic_reversed" << R"({"front":"F","back":"B"})" << R"({"reps":3})"
                                            << "B" << "F" << none << none << "F" << std::optional<QString>("B");
        // Scheduling JSON that is not an object reads as the forward pass, so a damaged state does
        // not keep the card from being shown.
        QTest::newRow("reversed, broken state") << "basic_reversed" << R"({"front":"F","back":"B"})" << "[]" << "F"
                                                << "B" << none << none << "F" << std::optional<QString>("B");
        // Without a translation or definition the sentence itself becomes the answer, while it
        // also stays as the question's detail.
        QTest::newRow("sentence, word and sentence only")
            << "sentence" << R"({"word":"gato","sentence":"El gato duerme."})" << fresh << "gato"
            << "El gato duerme." << std::optional<QString>("El gato duerme.") << none << "gato"
            << std::optional<QString>("El gato duerme.");
        // The translation takes the answer and pushes the definition into the answer's detail.
        QTest::newRow("sentence, translation and definition")
            << "sentence" << R"({"word":"gato","sentence":"S","translation":"cat","definition":"a pet"})" << fresh
            << "gato" << "cat" << std::optional<QString>("S") << std::optional<QString>("a pet") << "gato"
            << std::optional<QString>("S");
        // A blank translation counts as missing, so the definition moves up to the answer and
        // leaves the detail empty instead of appearing twice.
        QTest::newRow("sentence, definition only")
            << "sentence" << R"({"word":"gato","sentence":"S","definition":"a pet","translation":"  "})" << fresh
            << "gato" << "a pet" << std::optional<QString>("S") << none << "gato" << std::optional<QString>("S");
        // The title is the masked text, so the card list does not give the answer away.
        QTest::newRow("cloze") << "cloze" << R"({"text":"a {{c1::b::h}}"})" << fresh << "a [h]" << "a b" << none
                               << none << "a [h]" << none;
        // The blank back is kept as typed in the answer, but a blank subtitle is dropped.
        QTest::newRow("unknown type shown as basic") << "mystery" << R"({"front":"F","back":" "})" << fresh << "F"
                                                     << " " << none << none << "F" << none;
        // Valid JSON of the wrong shape reads as a card without fields, and so does the malformed
        // text in the next row. Both give empty strings, not an exception.
        QTest::newRow("fields an array") << "basic" << R"(["F"])" << fresh << "" << "" << none << none << "" << none;
        QTest::newRow("fields invalid") << "sentence" << "{oops" << fresh << "" << "" << none << none << "" << none;
    }

    void faces()
    {
        QFETCH(QString, type);
        QFETCH(QString, fields);
        QFETCH(QString, sched);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(std::optional<QString>, questionDetail);
        QFETCH(std::optional<QString>, answerDetail);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, subtitle);
        const CardRow card = cardOf(type, fields, sched);
        QCOMPARE(cardFace(card), (CardFace{question, answer, questionDetail, answerDetail}));
        QCOMPARE(cardListTitle(card), title);
        QCOMPARE(cardListSubtitle(card), subtitle);
    }

    void decoding()
    {
        const CardFields fields = decodeFields(QStringLiteral(R"({"b":"x","a":42,"c":null,"d":true,"e":4.5})"));
        // Entries keep the order of the JSON text, b before a, and values that are not strings
        // become their JSON spelling, such as 42 giving "42" and null giving "null".
        QCOMPARE(fields.entries(), (QList<std::pair<QString, QString>>{
                                       {"b", "x"}, {"a", "42"}, {"c", "null"}, {"d", "true"}, {"e", "4.5"}}));
        // Field texts stay as typed; tags are trimmed and blank ones dropped.
        QCOMPARE(decodeFields(QStringLiteral(R"({"front":"  padded  "})")).get("front"), QStringLiteral("  padded  "));
        QCOMPARE(decodeTags(QStringLiteral(R"(["a", 1, " b ", "  "])")), (QStringList{"a", "1", "b"}));
        // Tags must be an array. An object and unparsable text both give an empty list.
        QCOMPARE(decodeTags(QStringLiteral(R"({"a":1})")), QStringList());
        QCOMPARE(decodeTags(QStringLiteral("nope")), QStringList());
    }

    void validation_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("code");  // empty: valid
        QTest::newRow("basic ok") << "basic" << R"({"front":"a","back":"b"})" << "";
        // Spaces alone do not fill a required field; the code is the same as for a missing one.
        QTest::newRow("basic blank back") << "basic" << R"({"front":"a","back":"   "})" << "fillRequired";
        QTest::newRow("reversed missing front") << "basic_reversed" << R"({"back":"b"})" << "fillRequired";
        QTest::newRow("sentence ok without optional") << "sentence" << R"({"word":"w","sentence":"s"})" << "";
        QTest::newRow("sentence missing sentence") << "sentence" << R"({"word":"w","translation":"t"})"
                                                   << "fillRequired";
        QTest::newRow("cloze ok") << "cloze" << R"({"text":"a {{c1::b}}"})" << "";
        QTest::newRow("cloze without deletion") << "cloze" << R"({"text":"plain"})" << "clozeMarker";
        // Masking would accept this text, but validation follows clozeHasDeletion, for which a
        // blank answer is no deletion.
        QTest::newRow("cloze with blank answer") << "cloze" << R"({"text":"{{c1:: ::x}}"})" << "clozeMarker";
        // Missing text is reported as an unfilled field before the marker is looked for, so the
        // user sees the more basic problem.
        QTest::newRow("cloze missing text") << "cloze" << R"({})" << "fillRequired";
    }

    void validation()
    {
        QFETCH(QString, type);
        QFETCH(QString, fields);
        QFETCH(QString, code);
        try {
            validateCardFields(type, decodeFields(fields));
            // Reached when nothing was thrown. Comparing with an empty string passes the valid
            // rows and fails a row that expected an error code.
            QCOMPARE(QString(), code);
        } catch (const CardValidationException &e) {
            QCOMPARE(e.code(), code);
        }
    }

    // The faces test shows the same type as a basic card, so display tolerates a type that
    // validation refuses. The refusal is std::invalid_argument with the type in its message, not
    // one of the codes meant for field errors.
    void unknownTypesAreRejectedByValidationOnly()
    {
        try {
            validateCardFields(QStringLiteral("mystery"), CardFields());
            QFAIL("expected invalid_argument");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Unsupported card type: mystery"));
        }
    }
};

QTEST_GUILESS_MAIN(ModelsTest)
#include "test_models.moc"
