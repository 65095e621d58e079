/*
 * Tests card audio between a fake HTTP server and fake players and speech engines that write down
 * what they are told. The server tests install a handler, run a coroutine to its end with await,
 * then check both its result and how many requests the server recorded for a path. The playback
 * and speech tests give their fakes one shared string list, so the order of calls across several
 * objects is compared as plain text. A new server and client are made before each test, so the
 * request counts start from zero.
 */
#include "api/api_client.h"
#include "audio/audio_service.h"
#include "audio/server_audio.h"
#include "audio/tts_media_url_cache.h"
#include "audio/qt_speech_engine.h"
#include "audio/tts_service.h"

#include "await.h"
#include "fake_http_server.h"
#include "memory_platform.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <optional>

// A column of the probe's table has this type: no answer at all (nullopt) has to stay apart from a
// list of locales.
Q_DECLARE_METATYPE(std::optional<QStringList>)

using namespace mnemara;
using namespace std::chrono_literals;
using test::await;

namespace {

// The log belongs to the test and is only pointed to here, so it has to outlive the player. The
// tests declare it before the service that owns the player.
class FakePlayer final : public AudioPlayer {
public:
    QStringList *log;
    bool startable = true;
    explicit FakePlayer(QStringList *log) : log(log) {}
    QCoro::Task<bool> play(QUrl url) override
    {
        log->append("play " + url.toString());
        co_return startable;
    }
    void stop() override { log->append("stop"); }
};

// Logs what it is asked to do under its name; it speaks the languages in `voices`.
class FakeEngine final : public SpeechEngine {
public:
    QStringList *log;
    QStringList voices;
    QString name;
    // In the initialisers the names in brackets are the parameters, not the members. Without
    // arguments the engine has three voices and an empty name, which leaves its log lines without
    // a prefix.
    explicit FakeEngine(QStringList *log, QStringList voices = {"es", "ru", "en"}, QString name = {})
        : log(log), voices(std::move(voices)), name(std::move(name))
    {
    }
    // Only the part before the first hyphen counts: "es-ES" is cut to "es" and looked up, so
    // `voices` must hold bare language codes. An entry such as "es-ES" would never match.
    bool speaks(const QString &tag) const override { return voices.contains(tag.section(u'-', 0, 0)); }
    void stop() override { log->append(name + "stop"); }
    void setLanguage(const QString &tag) override { log->append(name + "language " + tag); }
    void say(const QString &text) override { log->append(name + "say " + text); }
};

// Turns the outcome of a call into text that a table row can name: the code of a
// ServerAudioException, or "none" when the call returns normally. An exception of another type is
// not caught here and reaches the test.
QString audioCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServerAudioException &e) {
        return e.code();
    }
    return QStringLiteral("none");
}

} // namespace

class CardAudioTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeHttpServer> server;
    std::shared_ptr<ApiClient> api;

    // The cast is for QCOMPARE, which wants the same type on both sides: the expected values are
    // plain ints and size() is not.
    int requests(const QString &path) const { return int(server->requestsTo(path).size()); }

private Q_SLOTS:
    // The order matters: the client takes its base URL from the server made just before. The store
    // and the clock are new as well, so nothing signed in or timed carries over to the next test.
    void init()
    {
        server = std::make_unique<test::FakeHttpServer>();
        api = std::make_shared<ApiClient>(server->baseUrl(), std::make_shared<test::MemorySecureStore>(),
                                          std::make_shared<test::ManualClock>());
    }

    void aJobCompletedAtOnceCostsNoWaiting()
    {
        server->setHandler([](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> r) {
            r->send(202, R"({"id":"j1","card_id":"c1","status":"completed","media_id":"m1"})");
        });
        // A poll would wait a minute; the await's limit is two seconds.
        const Json job = await(generateCardAudio(api, "c1", QStringLiteral("es-ES"), 60s), 2'000);
        QCOMPARE(textMember(job, "media_id"), std::optional<QString>("m1"));
        // The reply to the enqueue request already says "completed" and names m1, so the job's own
        // path must never be asked for.
        QCOMPARE(requests("tts/jobs/j1"), 0);
        QCOMPARE(server->requests().first().body, QByteArray(R"({"locale":"es-ES"})"));
    }

    // The handler tells enqueueing from polling by the method. The counter goes up before it is
    // compared, so polls 1 and 2 see "running" and poll 3 sees "completed" with m2; the final
    // count of 3 also shows that polling ends there.
    void aJobIsPolledUntilItEnds()
    {
        int polls = 0;
        server->setHandler([&](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> r) {
            if (request.method == "POST")
                r->send(202, R"({"id":"j1","status":"queued"})");
            else if (++polls < 3)
                r->send(200, R"({"id":"j1","status":"running"})");
            else
                r->send(200, R"({"id":"j1","status":"completed","media_id":"m2"})");
        });
        const Json job = await(generateCardAudio(api, "c1", std::nullopt, 1ms));
        QCOMPARE(textMember(job, "media_id"), std::optional<QString>("m2"));
        QCOMPARE(polls, 3);
    }

    // The job is both the reply to a 202 enqueue and the reply to each later poll, so a queued job
    // stays queued. Only 429 and 503 have codes of their own; a 500, a job that failed, one that
    // never ends and a poll that is refused all come out as "failed".
    void generationFailures_data()
    {
        QTest::addColumn<int>("enqueueStatus");
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<QString>("code");
        QTest::newRow("429") << 429 << QByteArray() << "quota";
        QTest::newRow("503") << 503 << QByteArray() << "unavailable";
        QTest::newRow("500") << 500 << QByteArray() << "failed";
        QTest::newRow("job failed") << 202 << QByteArray(R"({"id":"j","status":"failed","error":"x"})") << "failed";
        QTest::newRow("queued for ever") << 202 << QByteArray(R"({"id":"j","status":"queued"})") << "failed";
        QTest::newRow("poll refused") << 202 << QByteArray(R"({"id":"gone","status":"queued"})") << "failed";
    }

    void generationFailures()
    {
        QFETCH(int, enqueueStatus);
        QFETCH(QByteArray, job);
        QFETCH(QString, code);
        server->setHandler([&](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> r) {
            // The job body goes out only with 202. The id "gone" leads the poll to a path ending
            // in "/gone", which gets a 404 below, so that row fails at the poll and not at the
            // enqueue.
            if (request.method == "POST")
                r->send(enqueueStatus, enqueueStatus == 202 ? job : QByteArray(R"({"error":"no"})"));
            else if (request.path.endsWith("/gone"))
                r->send(404, R"({"error":"no such job"})");
            else
                r->send(200, job);
        });
        QCOMPARE(audioCode([&] { await(generateCardAudio(api, "c1", std::nullopt, 1ms)); }), code);
        // Giving up must come after exactly maxPolls requests, neither earlier nor one later. The
        // 1 ms interval above keeps that many polls short.
        if (QByteArray(QTest::currentDataTag()) == "queued for ever")
            QCOMPARE(requests("tts/jobs/j"), server_audio::maxPolls);
    }

    // An id that is found decides alone, even when its recording is pending: m3 gives u3. An
    // unknown id such as m9 falls back to the rule for no id, the first entry that is both "tts"
    // and "ready". That is u1, since m0 comes first but is an upload. An empty URL counts as no
    // recording.
    void mediaUrlsAreChosenByIdThenFirstReady_data()
    {
        QTest::addColumn<QByteArray>("media");
        QTest::addColumn<std::optional<QString>>("mediaId");
        QTest::addColumn<std::optional<QString>>("url");
        const QByteArray two = R"([{"id":"m0","kind":"upload","status":"ready","url":"u0"},)"
                               R"({"id":"m1","kind":"tts","status":"ready","url":"u1"},)"
                               R"({"id":"m2","kind":"tts","status":"ready","url":"u2"},)"
                               R"({"id":"m3","kind":"tts","status":"pending","url":"u3"}])";
        QTest::newRow("first ready") << two << std::optional<QString>() << std::optional<QString>("u1");
        QTest::newRow("by id") << two << std::optional<QString>("m2") << std::optional<QString>("u2");
        QTest::newRow("by id, not ready") << two << std::optional<QString>("m3") << std::optional<QString>("u3");
        QTest::newRow("unknown id") << two << std::optional<QString>("m9") << std::optional<QString>("u1");
        QTest::newRow("nothing playable") << QByteArray(R"([{"id":"m","kind":"tts","status":"pending","url":"u"}])")
                                          << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("empty url") << QByteArray(R"([{"id":"m","kind":"tts","status":"ready","url":""}])")
                                   << std::optional<QString>() << std::optional<QString>();
    }

    void mediaUrlsAreChosenByIdThenFirstReady()
    {
        QFETCH(QByteArray, media);
        QFETCH(std::optional<QString>, mediaId);
        QFETCH(std::optional<QString>, url);
        server->setHandler([&](const test::HttpRequest &, std::shared_ptr<test::HttpResponder> r) { r->send(200, media); });
        QCOMPARE(await(resolveTtsMediaUrl(api, "c1", mediaId)), url);
    }

    void theUrlCacheSharesRemembersAndForgets()
    {
        bool failing = false;
        server->setHandler([&](const test::HttpRequest &request, std::shared_ptr<test::HttpResponder> r) {
            if (failing)
                r->send(500, R"({"error":"down"})");
            else if (request.path.contains("/silent/"))
                r->send(200, "[]");
            else
                r->send(200, "[{\"id\":\"m\",\"kind\":\"tts\",\"status\":\"ready\",\"url\":\"https:" "//x/" +
                                 request.path.section('/', 3, 3).toUtf8() + "\"}]");
        });
        TtsMediaUrlCache cache(api);

        // Two callers, one request.
        auto first = cache.resolve("c1", std::nullopt);
        // Called before anything is awaited, while the first request is still open, so it has to
        // join that request instead of sending another.
        auto second = cache.resolve("c1", std::nullopt);
        QCOMPARE(await(std::move(first)), std::optional<QString>("https://x/c1"));
        QCOMPARE(await(std::move(second)), std::optional<QString>("https://x/c1"));
        QCOMPARE(requests("cards/c1/media"), 1);

        // "No audio" is remembered.
        QCOMPARE(await(cache.resolve("silent", std::nullopt)), std::nullopt);
        QCOMPARE(await(cache.resolve("silent", std::nullopt)), std::nullopt);
        QCOMPARE(requests("cards/silent/media"), 1);
        // A recording made since (the editor's) is asked for by its id: not the "no audio"
        // remembered, and remembered in its place.
        await(cache.resolve("silent", QStringLiteral("new")));
        await(cache.resolve("silent", QStringLiteral("new")));
        // Two in all: one for the lookup without an id and one for the first lookup of "new". The
        // server still answers with an empty list, so what is remembered for "new" is again that
        // there is no audio, and the last call is served from that.
        QCOMPARE(requests("cards/silent/media"), 2);

        // A failure is not: the next call asks again.
        failing = true;
        QVERIFY_THROWS_EXCEPTION(ApiException, await(cache.resolve("c2", std::nullopt)));
        failing = false;
        QCOMPARE(await(cache.resolve("c2", std::nullopt)), std::optional<QString>("https://x/c2"));
        // The failed request and the one after it. A remembered failure would have left this at 1.
        QCOMPARE(requests("cards/c2/media"), 2);

        // 33 cards: the first inserted leaves.
        for (int i = 3; i <= 32; ++i)
            await(cache.resolve(QStringLiteral("c%1").arg(i), std::nullopt));
        // c1, silent, c2 and c3 to c32 make 33 entries. With c1 gone and silent still there, the
        // cache holds 32 and drops one entry, the oldest, to make room.
        QVERIFY(!cache.contains("c1"));
        QVERIFY(cache.contains("silent"));
        QVERIFY(cache.contains("c32"));

        cache.clear();
        QVERIFY(!cache.contains("c32"));
        // The result of the prefetch is not awaited here, so the test polls until the entry turns
        // up.
        cache.prefetch("c40", std::nullopt);
        QTRY_VERIFY(cache.contains("c40"));
    }

    // The player is made on first need: an empty URL is refused with false and leaves `made` at 0.
    // Each play is preceded by a stop, the very first included. After dispose the service can
    // still be used and asks the factory for a second player.
    void aNewSoundStopsThePreviousOne()
    {
        QStringList log;
        int made = 0;
        AudioService audio([&] {
            ++made;
            return std::unique_ptr<AudioPlayer>(std::make_unique<FakePlayer>(&log));
        });
        QVERIFY(!await(audio.playUrl(QString())));
        QCOMPARE(made, 0);
        QVERIFY(await(audio.playUrl("https://x/1.wav")));
        QVERIFY(await(audio.playUrl("https://x/2.wav")));
        QCOMPARE(log.join(" | "), QString("stop | play https://x/1.wav | stop | play https://x/2.wav"));
        audio.dispose();
        QVERIFY(!audio.hasPlayer());
        QVERIFY(await(audio.playUrl("https://x/3.wav")));
        QCOMPARE(made, 2);
    }

    // The arguments are the text, its language and the language to use when that is empty: "" with
    // "ru" is read as ru-RU. Blank text does nothing, not even a stop; other text is trimmed
    // before it is spoken.
    void speechPicksTheLanguageAndNeverFails()
    {
        QStringList log;
        TtsService speech(TtsService::fixed({std::make_shared<FakeEngine>(&log)}));
        speech.speak("   ", "es", "en");
        QVERIFY(log.isEmpty());
        speech.speak("  hola ", "es", "en");
        speech.speak("hello", "", "ru");
        QCOMPARE(log, QStringList({"stop", "language es-ES", "say hola", "stop", "language ru-RU", "say hello"}));
    }

    // The first engine with a voice for the language reads it (every engine stops first);
    // a language no engine speaks is named instead of read with a wrong voice.
    void speechTakesAnEngineThatSpeaksTheLanguage()
    {
        QStringList log;
        // Both engines write to one log, and the space at the end of each name keeps the name
        // apart from the action.
        TtsService speech(TtsService::fixed({std::make_shared<FakeEngine>(&log, QStringList{"es", "de"}, "dispatcher "),
                                             std::make_shared<FakeEngine>(&log, QStringList{"en"}, "flite ")}));
        QSignalSpy unspoken(&speech, &TtsService::noVoice);
        speech.speak("hola", "es", "en");
        speech.speak("hello", "en", "ru");
        // The second language is no way out here: flite could read "en", but "ru" was given, so
        // the signal names ru-RU and nothing is logged, not even a stop.
        speech.speak("привет", "ru", "en");
        QCOMPARE(log, QStringList({"dispatcher stop", "flite stop", "dispatcher language es-ES", "dispatcher say hola",
                                   "dispatcher stop", "flite stop", "flite language en-US", "flite say hello"}));
        QCOMPARE(unspoken.size(), 1);
        QCOMPARE(unspoken.front().front().toString(), QString("ru-RU"));

        TtsService none(TtsService::fixed({}));
        QSignalSpy nothing(&none, &TtsService::noVoice);
        none.speak("hola", "es", "en");
        QCOMPARE(nothing.size(), 1);
    }

    // While the engines are being found, only the latest request waits for them.
    void speechWaitsForTheEnginesWithTheLatestRequest()
    {
        QStringList log;
        int searches = 0;
        TtsService speech([&]() -> QCoro::Task<SpeechEngines> {
            ++searches;
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await pause;
            co_return SpeechEngines{std::make_shared<FakeEngine>(&log)};
        });
        speech.speak("uno", "es", "en");
        speech.speak("dos", "es", "en");
        // The search sleeps for 50 ms, so neither request can have reached an engine yet. "uno" is
        // then replaced by "dos" and never appears in the log.
        QVERIFY(log.isEmpty());
        QTRY_COMPARE(log, QStringList({"stop", "language es-ES", "say dos"}));
        speech.speak("tres", "es", "en");
        // Checked without waiting: once the engines are known, speak reaches them before it
        // returns, and the single search serves later requests too.
        QCOMPARE(log.last(), QString("say tres"));
        QCOMPARE(searches, 1);
    }

    // The probe of speech-dispatcher: the locales it printed, or none when it failed, printed
    // nothing or hung (it is killed at the limit).
    void theSpeechProbe_data()
    {
        // A shell script takes the place of the real program. The "error" row prints a locale and
        // still expects none, because the exit code outweighs the output. The doubled backslashes
        // leave \n for printf to turn into line ends.
        QTest::addColumn<QString>("script");
        QTest::addColumn<std::optional<QStringList>>("expected");
        QTest::newRow("voices") << "printf 'es_ES\\nen_US\\n'" << std::optional(QStringList{"es_ES", "en_US"});
        QTest::newRow("error") << "echo es_ES; exit 1" << std::optional<QStringList>();
        QTest::newRow("no voice") << "true" << std::optional<QStringList>();
        QTest::newRow("hangs") << "sleep 30" << std::optional<QStringList>();
    }

    void theSpeechProbe()
    {
        QFETCH(QString, script);
        QFETCH(std::optional<QStringList>, expected);
        // The limit of 500 ms is far below the 30 seconds of the "hangs" row, so that row can only
        // pass if the probe stops waiting by itself.
        QCOMPARE(await(QtSpeechEngine::probe("/bin/sh", {"-c", script}, std::chrono::milliseconds(500))), expected);
    }
};

QTEST_GUILESS_MAIN(CardAudioTest)
#include "test_card_audio.moc"
