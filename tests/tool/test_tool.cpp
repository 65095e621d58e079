/*
 * Runs the command-line tool as a separate process and checks its exit code, standard output and
 * standard error. A test passes arguments, and sometimes standard input, to runTool() and gets a
 * Run back, whose output it parses with json() and compares piece by piece through dumped(). The
 * tests hold the tool to three exit codes: 0 for a result, 1 for an import document that yields no
 * cards, 2 for arguments, files or review logs it cannot use. In the first two cases import-check
 * still prints a JSON report, while in the third the explanation goes to standard error.
 */
#include "json/json.h"
#include "review_simulator.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;

namespace {

// What one run left behind. Output that does not parse makes json() return a default Json instead
// of failing, so a wrong output shows up in the comparison that follows.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    Json json() const { return parseJson(out).value_or(Json()); }
};

Run runTool(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(MNEMARA_TOOL_PATH), args);
    process.write(input);
    // Sends end of input once the pending bytes are written. Without it, a command reading "-"
    // would keep waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(30'000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Compact text makes comparisons strict: strings keep their quotes, 1.0 differs from 1, and member
// order counts ("state" comes before "due" in the schedule test).
QByteArray dumped(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// A complete, valid command. Tests append one option to it, so a refusal can only come from that
// option.
const QStringList scheduleArgs{"schedule", "--state", "{}", "--rating", "3", "--now", "2024-05-01T09:30:00Z"};

} // namespace

class ToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importCheckOfAChatbotAnswer()
    {
        // Prose and a code fence surround the JSON, as in a pasted answer. Of the three cards, the
        // second has no back, so two remain; the language "ES" is reported as "es".
        const QByteArray answer = "Here it is:\n```json\n"
                                  R"({"version":1,"deck":{"name":"Food","language":"ES"},"cards":[)"
                                  R"({"type":"cloze","fields":{"text":"a {{c1::b}}"}},)"
                                  R"({"type":"basic","fields":{"front":"a"}},)"
                                  R"({"type":"basic","fields":{"front":"a","back":"b"},"tags":["x"]}]})"
                                  "\n```";
        const Run run = runTool({"import-check", "-"}, answer);
        QCOMPARE(run.exitCode, 0);
        const Json json = run.json();
        QCOMPARE(dumped(json["deck"]["language"]), QByteArray(R"("es")"));
        QCOMPARE(dumped(json["cards"]), QByteArray("2"));
        // The cloze card comes first in the answer, yet basic is listed first: the counts do not
        // follow card order.
        QCOMPARE(dumped(json["by_type"]), QByteArray(R"({"basic":1,"cloze":1})"));
        // card_index counts from 1 here: the faulty card is the second of three.
        QCOMPARE(dumped(json["issues"]), QByteArray(R"([{"code":"missingField","card_index":2,"detail":"back",)"
                                                     R"("text":"Card 2: the field “back” is missing"}])"));
    }

    void importCheckOfAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("deck.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"deck":{"name":"x"},"cards":[{"type":"basic","fields":{}}]})");
        // Closing flushes the text to disk before the other process opens the file.
        file.close();
        // The only card has no fields and is skipped. A report with 0 cards is still printed, but
        // the exit code is 1.
        const Run allSkipped = runTool({"import-check", path});
        QCOMPARE(allSkipped.exitCode, 1);
        QCOMPARE(dumped(allSkipped.json()["cards"]), QByteArray("0"));

        const Run missing = runTool({"import-check", dir.filePath("nope.json")});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(missing.err.startsWith("mnemara-tool: cannot read"));
    }

    void importCheckOfAnUnusableDocument()
    {
        const Run run = runTool({"import-check", "-"}, R"({"deck":{"name":"x"},"cards":[],"version":"2"})");
        QCOMPARE(run.exitCode, 1);
        // The version is a string here, and the report quotes its content. card_index is 0 because
        // the issue belongs to the document, not to a card.
        QCOMPARE(dumped(run.json()), QByteArray(R"({"issue":{"code":"unsupportedVersion","card_index":0,)"
                                                R"("detail":"2","text":"Unsupported format version: 2"}})"));
    }

    void importCheckOfANumberBeyondTheDoubleRange()
    {
        // A double ends near 1.8e308, so 1e400 does not fit. The whole document is refused as
        // malformed, rather than one card being skipped.
        const Run run = runTool({"import-check", "-"},
                                R"({"deck":{"name":"Food"},"cards":[{"type":"basic","fields":{"front":"a","back":1e400}}]})");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(dumped(run.json()["issue"]["code"]), QByteArray(R"("malformedJson")"));
    }

    void scheduleAndPreview()
    {
        const Run sm2 = runTool(scheduleArgs);
        QCOMPARE(sm2.exitCode, 0);
        // Without --algorithm the state comes back as sm2. An interval of 1.0 day moves the due
        // time by exactly 24 hours.
        QCOMPARE(dumped(sm2.json()), QByteArray(R"({"state":{"algorithm":"sm2","interval":1.0,"ease":2.5,"reps":1,)"
                                                R"("lapses":0},"due":"2024-05-02T09:30:00.000Z"})"));

        const Run fsrs = runTool(scheduleArgs + QStringList{"--algorithm", "fsrs"});
        // The first step is shorter than a day: 09:30 becomes 09:40.
        QCOMPARE(dumped(fsrs.json()["due"]), QByteArray(R"("2024-05-01T09:40:00.000Z")"));
        QCOMPARE(dumped(fsrs.json()["state"]["fsrs_state"]), QByteArray("1"));

        // An offset such as +02:00 is accepted as well as Z.
        const Run preview = runTool({"preview", "--state", "{}", "--now", "2024-05-01T09:30:00+02:00"});
        QCOMPARE(preview.exitCode, 0);
        QCOMPARE(dumped(preview.json()["previews"][0]), QByteArray(R"({"rating":1,"interval_days":0.1})"));
    }

    // A log as another program exports it: extra columns, quoted ids, rows in any order.
    void optimizeAReviewLog()
    {
        const FsrsScheduler::Weights learner{0.8, 2.2, 5.5, 20.0, 6.4, 0.7, 1.9, 0.02, 1.8, 0.15,
                                             1.2, 1.5, 0.15, 0.35, 1.8, 0.4, 2.2, 0.45, 0.7};
        std::vector<LoggedReview> log = test::simulatedReviews(learner, 3000, 9);
        std::reverse(log.begin(), log.end());
        // The first three bytes are a UTF-8 byte order mark, which must not become part of the
        // first column's name.
        QByteArray csv = "\xEF\xBB\xBFreview_id,card_id,review_time,review_rating,note\r\n";
        // For card 7 the quoted field reads 7, "x" once its doubled quotes are undone. The note
        // holds a line break, so one record spans two lines of text.
        for (std::size_t i = 0; i < log.size(); ++i)
            csv += QStringLiteral("%1,\"%2, \"\"x\"\"\",%3,%4,\"a\nb\"\r\n")
                       .arg(i).arg(log[i].cardId).arg(log[i].reviewedAtMs).arg(log[i].rating).toUtf8();
        QTemporaryDir dir;
        QFile file(dir.filePath("revlog.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();

        const Run run = runTool({"optimize", "--reviews", file.fileName()});
        QCOMPARE(run.exitCode, 0);
        const Json json = run.json();
        QCOMPARE(dumped(json["fitted"]), QByteArray(R"("all")"));
        QCOMPARE(json["reviews"].get<int>(), 3000);
        QCOMPARE(json["weights"].size(), std::size_t(19));
        QVERIFY(json["predictions"].get<int>() > 400);
        // The fitted weights must predict this log better than the defaults do.
        QVERIFY(json["log_loss"].get<double>() < json["default_log_loss"].get<double>());
        QVERIFY(json["rmse_bins"].get<double>() > 0);

        // Wholly empty input, without even a header, is no error: nothing is fitted, there is no
        // loss to report, and the default weights come back.
        const Run empty = runTool({"optimize", "--reviews", "-"}, "");
        QCOMPARE(empty.exitCode, 0);
        QCOMPARE(dumped(empty.json()["fitted"]), QByteArray(R"("none")"));
        QCOMPARE(dumped(empty.json()["log_loss"]), QByteArray("null"));
        QCOMPARE(empty.json()["weights"][3].get<double>(), FsrsScheduler::defaultWeights[3]);
    }

    void optimizeRefusesBadRows_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("message");
        const QByteArray header = "card_id,review_time,review_rating\n";
        QTest::newRow("no rating column") << QByteArray("card_id,review_time\n1,2\n") << QByteArray("line 1: the header");
        QTest::newRow("rating 5") << header + "a,1000,3\n\na,2000,5\n" << QByteArray("line 4: review_rating must be 1 to 4");
        QTest::newRow("time in words") << header + "a,yesterday,3\n" << QByteArray("line 2: review_time");
        QTest::newRow("negative time") << header + "a,-5,3\n" << QByteArray("line 2: review_time");
        QTest::newRow("short row") << header + "a,1000\n" << QByteArray("line 2: 2 columns, 3 expected");
        QTest::newRow("empty card") << header + ",1000,3\n" << QByteArray("line 2: card_id is empty");
        QTest::newRow("not UTF-8") << header + "a\xff\xfe,1000,3\n" << QByteArray("line 2: the text is not UTF-8");
        QTest::newRow("open quote") << header + "\"a,1000,3\nb,1,1\n" << QByteArray("line 3: a quoted field");
    }

    void optimizeRefusesBadRows()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, message);
        const Run run = runTool({"optimize", "--reviews", "-"}, csv);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        // Standard input is named "-" in the message, ahead of the line number.
        QVERIFY2(run.err.contains("-: " + message), run.err.constData());
    }

    void schemeOfASeed()
    {
        const Run light = runTool({"scheme", "--seed", "#5b6cff"});
        QCOMPARE(light.exitCode, 0);
        const Json json = light.json();
        QCOMPARE(json.size(), std::size_t(49));
        // Member order is part of the output, so the first key is checked as well as the count.
        QCOMPARE(json.begin().key(), std::string("primary"));
        QCOMPARE(dumped(json["primary"]), QByteArray("\"#545A92\""));
        QCOMPARE(dumped(json["surface"]), QByteArray("\"#FBF8FF\""));
        // The seed is accepted in either letter case; the light run used lower case.
        const Run dark = runTool({"scheme", "--seed", "#5B6CFF", "--dark", "--contrast", "1.0"});
        QCOMPARE(dark.exitCode, 0);
        QVERIFY(dark.json()["primary"] != json["primary"]);
    }

    // The weights row has 18 values where optimize returns 19. A contrast of 2 is refused, while
    // 1.0 passes in the scheme test.
    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("state not JSON") << QStringList{"schedule", "--state", "{", "--rating", "3", "--now", "2024-05-01T09:30:00Z"};
        QTest::newRow("state member of wrong kind") << QStringList{"preview", "--state", R"({"ease":"x"})", "--now", "2024-05-01T09:30:00Z"};
        QTest::newRow("rating out of range") << QStringList{"schedule", "--state", "{}", "--rating", "5", "--now", "2024-05-01T09:30:00Z"};
        QTest::newRow("time without zone") << QStringList{"schedule", "--state", "{}", "--rating", "3", "--now", "2024-05-01T09:30:00"};
        QTest::newRow("missing now") << QStringList{"preview", "--state", "{}"};
        QTest::newRow("18 weights") << scheduleArgs + QStringList{"--weights", "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]"};
        QTest::newRow("unknown algorithm") << scheduleArgs + QStringList{"--algorithm", "bogus"};
        QTest::newRow("option without value") << QStringList{"preview", "--state"};
        QTest::newRow("seed not a colour") << QStringList{"scheme", "--seed", "red"};
        QTest::newRow("seed missing") << QStringList{"scheme", "--dark"};
        QTest::newRow("contrast out of range") << QStringList{"scheme", "--seed", "#5B6CFF", "--contrast", "2"};
    }

    void badArguments()
    {
        QFETCH(QStringList, args);
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 2);
        // A refused command must leave standard output empty, so a caller piping it never receives
        // half a result.
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.startsWith("mnemara-tool: "));
    }
};

// Starts the tests with a QCoreApplication, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(ToolTest)
#include "test_tool.moc"
