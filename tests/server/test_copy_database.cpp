// A single server's SQLite data moved into PostgreSQL: what users, devices and
// administrators see is the same afterwards, down to the cursors and links they hold.
#include "copy_database.h"
#include "domain/timestamps.h"
#include "server_store.h"
#include "sqlite/sqlite.h"
#include "sync_views.h"
#include "test_server.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

using namespace mnemara;
using test::TestServer;

namespace {

// Fills a SQLite-backed server over HTTP, copies its database into a fresh PostgreSQL one, then
// asks a second server started on the copy the same questions with the same tokens. Readings taken
// before the copy are the expected values after it, so the only write to the source in between is
// the deliberate removal of a counter. Once the readings match, new writes on the copy check that
// versions and log positions go on past the copied ones. Two smaller tests hold the copy's list of
// tables and columns against the real schema and check that an unusable source is refused with a
// reason.
const QString adminEmail = QStringLiteral("root@example.org");

// The device and client sequence are fixed, so two operations differ by operation_id and by what
// they change. The tests pass a base of 0 for an entity that does not exist yet.
Json deckOp(const std::string &opId, const std::string &deckId, std::int64_t base, const std::string &name)
{
    return Json{{"operation_id", opId}, {"device_id", "device-1"}, {"client_sequence", 1},
                {"dependencies", Json::array()}, {"entity_type", "deck"}, {"entity_id", deckId},
                {"action", "upsert"}, {"base_version", base},
                {"deck", Json{{"name", name}, {"description", ""}, {"color", ""}}}};
}

// Takes the common members from deckOp, then swaps the deck payload for a card one so that the
// payload agrees with entity_type. Each card lies in deck "D", which the test pushes ahead of the
// cards in the same batch.
Json cardOp(const std::string &opId, const std::string &cardId, std::int64_t base, const std::string &front)
{
    Json op = deckOp(opId, cardId, base, "");
    op["entity_type"] = "card";
    op.erase("deck");
    op["card"] = Json{{"deck_id", "D"}, {"card_type", "basic"}, {"fields", {{"front", front}, {"back", "b"}}},
                      {"tags", Json::array({"t"})}};
    return op;
}

// What a signed-in user reads of their account, all of it.
struct Reading {
    test::AccountView content;
    Json me, log;
    bool operator==(const Reading &other) const = default;
};

// The log page holds up to 500 entries, far more than the test makes. Its next_cursor is part of
// the comparison, so equal readings also mean that a client would go on from the same place.
Reading readingOf(TestServer &server, const QString &token, const QString &account)
{
    Json me = server.get("me", token).json;
    me.erase("last_login_at");  // signing in to read moves it
    return {test::serverView(server, token, account), me, server.get("reviews/log?limit=500", token).json};
}

} // namespace

class CopyDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Everything the copy moves is every table and column the SQLite file has: a table added
    // to the schema and not to the copy fails here.
    void theCopyCoversTheSchema()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server.sqlite"));
        // Opening the store creates the file with its tables. The result is not kept, so the plain
        // connection below reads the schema from the file itself and not through the store.
        server::openServerStore(QStringLiteral("sqlite:") + path, 1);
        SqliteConnection db(path);
        std::map<std::string, std::set<std::string>> schema;
        auto &tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        std::vector<QString> names;
        while (tables.step())
            names.push_back(tables.text(0));
        tables.reset();
        // The list of names is read to its end before the per-table queries start. The column
        // query is reset after each table, because SQLite refuses to bind values to a statement
        // that was stepped and not reset.
        for (const QString &table : names) {
            auto &columns = db.prepare("SELECT name FROM pragma_table_info(?)");
            columns.bindAll(table);
            while (columns.step())
                schema[table.toStdString()].insert(columns.text(0).toStdString());
            columns.reset();
        }
        std::map<std::string, std::set<std::string>> copied;
        for (const server::CopiedTable &table : server::copiedTables())
            copied[table.name] = std::set<std::string>(table.columns.begin(), table.columns.end());
        // Maps of sets leave the order out of it, and equality works both ways: a copied column
        // that the schema lacks fails just like a schema column that is not copied.
        QCOMPARE(copied, schema);
    }

    // What cannot be copied is refused with its reason, before anything is written where
    // it could be: a source that is not there (opening it would make an empty one), a row an
    // older server stored with NUL in a text.
    void whatCannotBeCopiedIsSaid()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("mistyped.sqlite"));
        try {
            server::copyDatabase(QStringLiteral("sqlite:") + missing, TestServer::newPostgresDatabase(), [](auto &) {});
            QFAIL("a missing source was copied");
        } catch (const std::runtime_error &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("no data file")), error.what());
        }
        QVERIFY(!QFile::exists(missing));

        const QString path = dir.filePath(QStringLiteral("server.sqlite"));
        server::openServerStore(QStringLiteral("sqlite:") + path, 1);
        {
            // The row is written straight into the file, past any check the server makes on
            // addresses. The inner block closes this connection before the copy opens the same
            // file.
            SqliteConnection db(path);
            db.prepare("INSERT INTO users (id, email, created_at) VALUES ('u1', ?, '2026-01-01T00:00:00.000Z')")
                .bindAll(QStringLiteral("ann%1@example.org").arg(QChar(0)))
                .run();
        }
        try {
            server::copyDatabase(QStringLiteral("sqlite:") + path, TestServer::newPostgresDatabase(), [](auto &) {});
            QFAIL("a NUL was copied");
        } catch (const std::runtime_error &error) {
            // The message has to lead to the row: the table comes first, and the id must appear
            // somewhere after it, here "users" and "u1".
            QVERIFY2(std::string(error.what()).starts_with("users: a row holds the NUL character"), error.what());
            QVERIFY2(std::string(error.what()).find("id u1") != std::string::npos, error.what());
        }
    }

    void accountsReadTheSameFromTheCopy()
    {
        // Declared before the server so that it is destroyed after it: the speech program the
        // server runs lies in this folder.
        QTemporaryDir tools;
        TestServer sqlite([&](server::ServerOptions &options) {
            options.database = QStringLiteral("sqlite:") + options.dataDir + QStringLiteral("/server.sqlite");
            options.adminEmail = adminEmail;
            options.ttsCommand = TestServer::fakeSpeechProgram(tools.path());
        });
        struct Account {
            QString email, id;
            TestServer::Session session;
        };
        std::vector<Account> accounts;
        for (const char *email : {"ada@example.org", "bob@example.org"}) {
            const auto session = sqlite.signIn(QString::fromUtf8(email));
            accounts.push_back({QString::fromUtf8(email), toQString(session.user["id"].get<std::string>()), session});
        }
        for (const Account &account : accounts) {
            const QString &token = account.session.accessToken;
            // The prefix keeps operation ids apart ("ada1", "bob1"), while both accounts use the
            // same deck and card ids. The copy must therefore keep equal ids of different users as
            // separate rows.
            const std::string who = account.email.left(3).toStdString();
            QCOMPARE(sqlite.post("sync/push", Json{{"ops", Json::array({deckOp(who + "1", "D", 0, "Words"),
                                                                        cardOp(who + "2", "C1", 0, "one"),
                                                                        cardOp(who + "3", "C2", 0, "two")})}},
                                 token)
                         .status,
                     200);
            // The review is made against version 1 of C1 and brings the card to version 2, which
            // is why the push on the copy further down names 2 as its base.
            QCOMPARE(sqlite.post("reviews/submit",
                                 Json{{"operation_id", who + "-r"}, {"device_id", "device-1"}, {"card_id", "C1"},
                                      {"card_version", 1}, {"rating", 3},
                                      {"reviewed_at", toStd(formatTimestamp(sqlite.now()))}},
                                 token)
                         .status,
                     200);
            // A review whose answer was lost, taken back: a removal in the log after the review.
            QCOMPARE(sqlite.post("reviews/revert", Json{{"operation_id", who + "-lost"}, {"card_id", "C2"}}, token).status,
                     200);
            QCOMPARE(sqlite.patch("me", Json{{"lang", "ru"}}, token).status, 200);
        }
        const QString ada = accounts[0].session.accessToken;
        const auto job = sqlite.post("cards/C2/tts", Json::object(), ada);
        // Speech is made in the background, so the job is polled until it is done; the media link
        // read next exists only after that.
        QTRY_COMPARE(sqlite.get("tts/jobs/" + job.json["id"].get<std::string>(), ada).json["status"].get<std::string>(),
                     std::string("completed"));
        const std::string mediaLink = sqlite.get("cards/C2/media", ada).json[0]["url"].get<std::string>();
        const QString admin = sqlite.signIn(adminEmail).accessToken;
        QCOMPARE(sqlite.post("admin/users/" + accounts[1].id.toStdString() + "/ban", Json{{"reason", "spam"}}, admin).status,
                 200);
        QCOMPARE(sqlite.post("admin/users/" + accounts[1].id.toStdString() + "/unban", Json::object(), admin).status, 200);
        // The unban does not bring the old session back, so a new one replaces it here, before the
        // readings below use its token.
        accounts[1].session = sqlite.signIn(accounts[1].email);
        // What each device holds: its cursor at the end of its account's log.
        std::map<QString, std::string> cursors;
        std::map<QString, Reading> before;
        for (const Account &account : accounts) {
            cursors[account.id] = sqlite.get("sync/pull", account.session.accessToken).json["next_cursor"].get<std::string>();
            before[account.id] = readingOf(sqlite, account.session.accessToken, account.id);
        }
        const Json audit = sqlite.get("admin/audit", admin).json;
        const Json stats = sqlite.get("admin/stats", admin).json;

        // Counters behind the rows copied (a user without any) end past them, removals too.
        sqlite.sql([&](server::SqlSession &db) {
            // Without its counter the first account's next version can only be worked out from the
            // rows that were copied. This is done after the readings, so they describe the
            // untouched database.
            db.execute("DELETE FROM user_versions WHERE user_id = $1", accounts[0].id);
        });

        const QString target = TestServer::newPostgresDatabase();
        std::vector<std::string> progress;
        server::copyDatabase(sqlite.database(), target, [&](const std::string &line) { progress.push_back(line); });
        // Two accounts with two cards each make the four.
        QVERIFY(std::find(progress.begin(), progress.end(), "cards: 4 of 4") != progress.end());
        // Into a database that holds anything, nothing is copied.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, server::copyDatabase(sqlite.database(), target, [](auto &) {}));

        // Media files lie outside the database, so the new server is pointed at the folder of the
        // old one.
        TestServer postgres([&](server::ServerOptions &options) {
            options.database = target;
            options.mediaDir = sqlite.dataDir() + QStringLiteral("/media");
            options.adminEmail = adminEmail;
        });
        // The sessions and their tokens came along: no one signs in again.
        for (const Account &account : accounts) {
            // The refresh comes after the reading and its new pair is dropped. The access tokens
            // from before go on being used below, so a first rotation must leave them valid.
            QCOMPARE(readingOf(postgres, account.session.accessToken, account.id), before[account.id]);
            QCOMPARE(postgres.post("auth/refresh", Json{{"refresh_token", toStd(account.session.refreshToken)}}).status,
                     200);
        }
        QCOMPARE(postgres.get("admin/audit", admin).json, audit);
        QCOMPARE(postgres.get("admin/stats", admin).json, stats);
        // Links signed before are good: the secret came too.
        const auto file = postgres.get(mediaLink.substr(mediaLink.find("/v1/") + 4));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, std::string("two"));

        // A device's cursor from before sees what changes next, and only that; so does the
        // administrators' log.
        QCOMPARE(postgres.post("sync/push", Json{{"ops", Json::array({cardOp("ada4", "C1", 2, "uno")})}}, ada).status, 200);
        // Had the counter started again from the beginning, the new change would get a version at
        // or below the cursor, and this pull would come back empty.
        const Json next = postgres.get("sync/pull?cursor=" + cursors[accounts[0].id], ada).json;
        QCOMPARE(next["changes"].size(), std::size_t(1));
        QCOMPARE(next["changes"][0]["card"]["fields"]["front"].get<std::string>(), std::string("uno"));
        QVERIFY(postgres.get("sync/pull?cursor=" + cursors[accounts[1].id], accounts[1].session.accessToken)
                    .json["changes"]
                    .empty());
        // The new event has to be ordered after the copied ones, or the one-entry page below would
        // still show an old action.
        QCOMPARE(postgres.post("admin/users/" + accounts[1].id.toStdString() + "/role", Json{{"role", "admin"}}, admin).status,
                 200);
        QCOMPARE(postgres.get("admin/audit?limit=1", admin).json["events"][0]["action"].get<std::string>(),
                 std::string("set_role"));
        // C1 was at 1 when pushed, 2 after its review and 3 after the "uno" push, hence
        // card_version 3.
        const Json review{{"operation_id", "ada-r2"}, {"device_id", "device-1"}, {"card_id", "C1"},
                          {"card_version", 3}, {"rating", 3}, {"reviewed_at", toStd(formatTimestamp(postgres.now()))}};
        QCOMPARE(postgres.post("reviews/submit", review, ada).status, 200);
        const Json logged =
            postgres.get("reviews/log?cursor=" + before[accounts[0].id].log["next_cursor"].get<std::string>(), ada).json;
        QCOMPARE(logged["reviews"].size(), std::size_t(1));
        QCOMPARE(logged["reviews"][0]["operation_id"].get<std::string>(), std::string("ada-r2"));

        // A review copied can be taken back: its schedules came along.
        const auto reverted = postgres.post("reviews/revert", Json{{"operation_id", "bob-r"}, {"card_id", "C1"}},
                                            accounts[1].session.accessToken);
        QCOMPARE(reverted.status, 200);
        // The review was the account's only one of C1, so taking it back must restore the schedule
        // of a card never reviewed.
        QCOMPARE(reverted.json["card"]["sched"]["reps"].get<int>(), 0);
    }
};

QTEST_GUILESS_MAIN(CopyDatabaseTest)
#include "test_copy_database.moc"
