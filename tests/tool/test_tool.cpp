#include "json/json.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;

namespace {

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
    process.closeWriteChannel();
    process.waitForFinished(30'000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

QByteArray dumped(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

const QStringList scheduleArgs{"schedule", "--state", "{}", "--rating", "3", "--now", "2024-05-01T09:30:00Z"};

} // namespace

class ToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importCheckOfAChatbotAnswer()
    {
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
        QCOMPARE(dumped(json["by_type"]), QByteArray(R"({"basic":1,"cloze":1})"));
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
        file.close();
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
        QCOMPARE(dumped(run.json()), QByteArray(R"({"issue":{"code":"unsupportedVersion","card_index":0,)"
                                                R"("detail":"2","text":"Unsupported format version: 2"}})"));
    }

    void importCheckOfANumberBeyondTheDoubleRange()
    {
        const Run run = runTool({"import-check", "-"},
                                R"({"deck":{"name":"Food"},"cards":[{"type":"basic","fields":{"front":"a","back":1e400}}]})");
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(dumped(run.json()["issue"]["code"]), QByteArray(R"("malformedJson")"));
    }

    void scheduleAndPreview()
    {
        const Run sm2 = runTool(scheduleArgs);
        QCOMPARE(sm2.exitCode, 0);
        QCOMPARE(dumped(sm2.json()), QByteArray(R"({"state":{"algorithm":"sm2","interval":1.0,"ease":2.5,"reps":1,)"
                                                R"("lapses":0},"due":"2024-05-02T09:30:00.000Z"})"));

        const Run fsrs = runTool(scheduleArgs + QStringList{"--algorithm", "fsrs"});
        QCOMPARE(dumped(fsrs.json()["due"]), QByteArray(R"("2024-05-01T09:40:00.000Z")"));
        QCOMPARE(dumped(fsrs.json()["state"]["fsrs_state"]), QByteArray("1"));

        const Run preview = runTool({"preview", "--state", "{}", "--now", "2024-05-01T09:30:00+02:00"});
        QCOMPARE(preview.exitCode, 0);
        QCOMPARE(dumped(preview.json()["previews"][0]), QByteArray(R"({"rating":1,"interval_days":0.1})"));
    }

    void schemeOfASeed()
    {
        const Run light = runTool({"scheme", "--seed", "#5b6cff"});
        QCOMPARE(light.exitCode, 0);
        const Json json = light.json();
        QCOMPARE(json.size(), std::size_t(49));
        QCOMPARE(json.begin().key(), std::string("primary"));
        QCOMPARE(dumped(json["primary"]), QByteArray("\"#545A92\""));
        QCOMPARE(dumped(json["surface"]), QByteArray("\"#FBF8FF\""));
        const Run dark = runTool({"scheme", "--seed", "#5B6CFF", "--dark", "--contrast", "1.0"});
        QCOMPARE(dark.exitCode, 0);
        QVERIFY(dark.json()["primary"] != json["primary"]);
    }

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
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.startsWith("mnemara-tool: "));
    }
};

QTEST_GUILESS_MAIN(ToolTest)
#include "test_tool.moc"
