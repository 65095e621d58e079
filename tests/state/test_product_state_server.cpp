// The product state against the real account server on loopback: sign-in through the
// development mail, cards of every type, reviews, sync, server audio with the server's
// real speech program, and that recording played through the real player.
#include "api/api_client.h"
#include "audio/audio_service.h"
#include "audio/server_audio.h"
#include "state/product_state.h"

#include "await.h"
#include "memory_platform.h"
#include "store_fixture.h"
#include "test_server.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;
using namespace std::chrono_literals;
using test::await;

namespace {

// The server is given this same address as its admin, so one account both studies the cards and
// may read the admin statistics later.
const QString email = QStringLiteral("ann@example.org");

// Keys and values are read as UTF-8, which keeps the accented letter of "días" intact in the cloze
// text.
CardFields fieldsOf(std::initializer_list<std::pair<const char *, const char *>> values)
{
    CardFields fields;
    for (const auto &[key, value] : values)
        fields.set(QString::fromUtf8(key), QString::fromUtf8(value));
    return fields;
}

// A PulseAudio daemon of the test's own with a null sink, so that playback has somewhere
// to go on a machine without sound hardware.
class NullSoundServer {
public:
    // Returns false, so that the caller can skip, when the program is missing, the directory could
    // not be made, the process does not start within five seconds, or it ends before its socket
    // appears.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || !dir_.isValid())
            return false;
        // Both variables must be set before the process starts: the daemon inherits them and puts
        // its socket under pulse/native, and the audio code in this test process finds the same
        // daemon through them.
        qputenv("XDG_RUNTIME_DIR", dir_.path().toUtf8());
        qputenv("PULSE_RUNTIME_PATH", dir_.filePath(QStringLiteral("pulse")).toUtf8());
        process_.setProgram(program);
        // Without its default script (-n) the daemon loads just the two modules named here. It
        // stays in the foreground, so the QProcess is the daemon itself and the destructor can
        // stop it, and it does not quit while no client is connected.
        process_.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                               "-L", "module-null-sink", "-L", "module-native-protocol-unix"});
        // Error output is merged in, so that output() can tell in the skip message why the daemon
        // did not come up.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        const QString socket = dir_.filePath(QStringLiteral("pulse/native"));
        // The wait ends on the socket or on the daemon's exit, so an early exit does not cost the
        // full ten seconds. The state check after it tells the two apart.
        return QTest::qWaitFor([&] { return QFile::exists(socket) || process_.state() == QProcess::NotRunning; },
                               10'000) &&
               process_.state() == QProcess::Running;
    }
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }
    // The daemon is stopped before the members go, so its runtime directory is removed only after
    // it has ended.
    ~NullSoundServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and the first two depend on it: the study
// test leaves its recording's address and its running server for the playback test. The long sync
// test stands alone with a server of its own.
class ProductStateServerTest : public QObject {
    Q_OBJECT

    QString recordingUrl_;
    // Kept as a member because the player fetches the recording from it after the slot that
    // started it has returned.
    std::unique_ptr<test::TestServer> server_;

    // Waits until the account has nothing left to send and no sync runs.
    static void settle(ProductState &product)
    {
        product.syncNow();
        // Both conditions are needed: an idle moment may still leave unsent changes, and an empty
        // queue may still have a pull running.
        QVERIFY(QTest::qWaitFor(
            [&] { return !product.status()->syncing() && await(product.unsyncedChangesCount()) == 0; }, 30'000));
        // A failed sync with nothing left to send would also end the wait above, so the outcome is
        // checked separately.
        QVERIFY(!product.status()->lastSyncFailed());
    }

private Q_SLOTS:
    void studyAndSyncThroughTheRealServer()
    {
        const QString speech = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        server_ = std::make_unique<test::TestServer>([&](server::ServerOptions &options) {
            options.adminEmail = email;
            // The path is empty when the program is not installed. Cards, reviews and sync are
            // still tested then, and just the audio part is skipped.
            options.ttsCommand = speech;
        });
        test::StoreFixture store;
        // The client and the product state share one clock that starts at the server's time, so
        // both sides agree on what is due.
        auto clock = std::make_shared<test::ManualClock>(server_->now());
        auto api = std::make_shared<ApiClient>(QUrl(server_->baseUrl()), std::make_shared<test::MemorySecureStore>(), clock);
        await(api->requestCode(email));
        const AuthTokens tokens = await(api->verifyCode(email, server_->lastCode(email), "device-1", "test"));
        const QString account = *textMember(tokens.user, "id");

        ProductState product({.api = api,
                              .database = store.database,
                              .deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); },
                              .profile = [] { return SchedulerProfile{QStringLiteral("sm2"), std::nullopt}; },
                              .clock = clock});
        await(product.activate(account));
        QVERIFY(await(product.createDeck("Español", "", "es", "en")));
        // The list may follow the saved deck with a delay, and front() below needs at least one
        // row.
        QTRY_COMPARE(product.library()->decks()->rowCount(), 1);
        const QString deckId = product.library()->decks()->decks().front().id;
        await(product.saveCard(deckId, std::nullopt, fieldsOf({{"front", "hola"}, {"back", "hello"}}), {"a1"}, "basic"));
        await(product.saveCard(deckId, std::nullopt, fieldsOf({{"front", "gato"}, {"back", "cat"}}), {}, "basic_reversed"));
        await(product.saveCard(deckId, std::nullopt,
                               fieldsOf({{"word", "perro"}, {"sentence", "El perro duerme."}, {"translation", "dog"}}), {},
                               "sentence"));
        const QString clozeId = await(product.saveCard(
            deckId, std::nullopt, fieldsOf({{"text", "Buenos {{c1::días}}"}}), {"greeting"}, "cloze"));
        settle(product);

        // Review all four; each rating reaches the server.
        ReviewSession &session = *product.session();
        await(session.start(std::nullopt));
        // Four saved cards give four reviews: neither the reversed type nor the cloze with its
        // single gap adds another.
        QCOMPARE(session.length(), 4);
        while (session.hasCurrentCard()) {
            session.reveal();
            QVERIFY(await(session.rate(3)));
        }
        QVERIFY(session.done());
        // Ratings count from 1, so the four ratings of 3 stand at index 2.
        QCOMPARE(session.ratingCounts(), (std::array<int, 4>{0, 0, 4, 0}));
        settle(product);
        QTRY_COMPARE(product.status()->dueCount(), 0);

        // A second device reads the server's own copy, so the checks below do not rest on the
        // local database.
        const auto admin = server_->signIn(email, QStringLiteral("device-2"));
        QCOMPARE(server_->get("admin/stats", admin.accessToken).json["reviews"].get<int>(), 4);
        const Json pulled = server_->get("sync/pull?limit=200", admin.accessToken).json;
        int scheduled = 0;
        for (const Json &change : pulled["changes"])
            if (change.contains("card")) {
                QCOMPARE(change["card"]["sched"]["reps"].get<int>(), 1);
                ++scheduled;
            }
        // Counting the cards keeps the loop above from passing on a pull that held none.
        QCOMPARE(scheduled, 4);

        // The server records the cloze card with its speech program.
        if (speech.isEmpty())
            QSKIP("espeak-ng is not installed: no server audio to check");
        // Speech takes longer than a plain request, hence the 60-second limit. The job has
        // finished when this returns, as its media id is read at once.
        const Json job = await(generateCardAudio(api, clozeId, QStringLiteral("es"), 100ms), 60'000);
        const std::optional<QString> mediaId = textMember(job, "media_id");
        QVERIFY(mediaId);
        const std::optional<QString> url = await(resolveTtsMediaUrl(api, clozeId, mediaId));
        QVERIFY(url);
        // The helper takes paths without the leading "/v1/", and mid(4) drops those four
        // characters. The query is kept in its encoded form, and no access token is passed, so the
        // address alone must open the recording.
        const auto wav = server_->get(QUrl(*url).path(QUrl::FullyEncoded).mid(4).toStdString() + "?" +
                                      QUrl(*url).query(QUrl::FullyEncoded).toStdString());
        QCOMPARE(wav.status, 200);
        // Searching backwards from position 0 can match only at the start, where a WAV file has
        // this mark.
        QVERIFY(wav.body.rfind("RIFF", 0) == 0);
        // Set last, so a failure or skip above leaves it empty and the playback test skips too.
        recordingUrl_ = *url;
    }

    // The recording through QMediaPlayer (GStreamer) into a null sink: it starts and ends.
    void theRecordingPlaysToItsEnd()
    {
        if (recordingUrl_.isEmpty())
            QSKIP("no recording was made");
        // Declared before the player, so the environment is ready when the player is made and the
        // daemon outlives it.
        NullSoundServer sound;
        if (!sound.start())
            QSKIP(qPrintable("no sound server could be started: " + sound.output()));
        AudioService audio;
        QSignalSpy ended(&audio, &AudioService::playbackEnded);
        QVERIFY(await(audio.playUrl(recordingUrl_), 20'000));
        // wait() sees only signals that come after it is called; the count covers a recording that
        // ended while playUrl was still awaited.
        QVERIFY(ended.wait(20'000) || ended.count() == 1);
        audio.dispose();
    }

    // A device's first sync of an account of 450 cards tells how far it is, page by page,
    // from the total the server gives with the first page; then nothing once it has ended.
    void aLongFirstSyncTellsHowFarItIs()
    {
        test::TestServer server;
        const auto owner = server.signIn(QStringLiteral("bo@example.org"), QStringLiteral("device-1"));
        // The deck comes first because each card names it as its deck. Everything is new to the
        // server, hence base version 0.
        Json ops = Json::array({Json{{"operation_id", "deck"}, {"entity_type", "deck"}, {"entity_id", "D"},
                                     {"action", "upsert"}, {"base_version", 0}, {"deck", {{"name", "Words"}}}}});
        for (int i = 0; i < 450; ++i)
            ops.push_back(Json{{"operation_id", "c" + std::to_string(i)}, {"entity_type", "card"},
                               {"entity_id", "C" + std::to_string(i)}, {"action", "upsert"}, {"base_version", 0},
                               {"card", {{"deck_id", "D"}, {"card_type", "basic"},
                                         {"fields", {{"front", "word " + std::to_string(i)}, {"back", "b"}}}}}});
        QCOMPARE(server.post("sync/push", Json{{"ops", ops}}, owner.accessToken).status, 200);

        test::StoreFixture store;
        auto clock = std::make_shared<test::ManualClock>(server.now());
        auto api = std::make_shared<ApiClient>(QUrl(server.baseUrl()), std::make_shared<test::MemorySecureStore>(), clock);
        await(api->requestCode(QStringLiteral("bo@example.org")));
        const AuthTokens tokens =
            await(api->verifyCode(QStringLiteral("bo@example.org"), server.lastCode(QStringLiteral("bo@example.org")),
                                  "device-2", "test"));
        ProductState product({.api = api,
                              .database = store.database,
                              .deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-2"); },
                              .profile = [] { return SchedulerProfile{QStringLiteral("sm2"), std::nullopt}; },
                              .clock = clock});
        std::vector<std::pair<int, int>> heard;
        // Connected before activation, so that no progress of the first sync is missed.
        connect(product.status(), &AccountStatus::syncProgressChanged, this,
                [&] { heard.emplace_back(product.status()->syncPulled(), product.status()->syncTotal()); });
        await(product.activate(*textMember(tokens.user, "id")));
        settle(product);
        // Pages of 200 changes; the first holds the deck too.
        QCOMPARE(heard, (std::vector<std::pair<int, int>>{{199, 450}, {399, 450}, {450, 450}, {0, 0}}));
        QCOMPARE(await(product.deckCards(QStringLiteral("D"))).size(), std::size_t(450));
    }

    void cleanupTestCase() { server_.reset(); }
};

QTEST_GUILESS_MAIN(ProductStateServerTest)
#include "test_product_state_server.moc"
