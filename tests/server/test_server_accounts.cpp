// The account server's sign-in, tokens, profile, administration and HTTP rules, over real HTTP.
#include "auth_service.h"
#include "test_server.h"

#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace mnemara;
using test::TestServer;

namespace {

// Each test starts its own server and drives it over HTTP, moving the server's clock by hand so
// that limits and lifetimes of minutes or days are checked without waiting. Sign-in runs in two
// steps: a code is requested for an address, read back from the server's outgoing mail, and
// exchanged for an access token and a refresh token. Most tests use the TestServer helpers; those
// that must appear as several network clients send X-Forwarded-For with a plain HTTP client
// instead. The remaining tests use the tokens to check the profile, the administration rules, the
// shape of errors and what survives a restart.
const QString adminEmail = QStringLiteral("admin@example.org");

// The device is the same in each sign-in, so tests that sign in through this body differ by
// address and code alone.
Json verifyBody(const QString &email, const QString &code)
{
    return Json{{"email", toStd(email)}, {"code", toStd(code)}, {"device_id", "device-1"}, {"device_name", "linux 6"}};
}

// Gives an empty string when the reply is not an object or has no error member, so a test can
// check for the presence of a message without first checking the shape.
std::string errorOf(const TestServer::Reply &reply)
{
    return reply.json.is_object() && reply.json.contains("error") ? reply.json["error"].get<std::string>() : "";
}

void configureAdmin(server::ServerOptions &options)
{
    options.adminEmail = adminEmail;
}

} // namespace

class ServerAccountsTest : public QObject {
    Q_OBJECT

private slots:
    void signInCreatesTheUserOnce()
    {
        TestServer server(configureAdmin);
        QCOMPARE(server.post("auth/request-code", Json{{"email", "not an address"}}).status, 400);
        QCOMPARE(server.post("auth/request-code", Json{{"email", "  Ann@Example.org "}}).status, 200);
        const QString code = server.lastCode(QStringLiteral("ann@example.org"));
        QCOMPARE(code.size(), 6);
        // Text neither database keeps alike is refused before anything is stored: the code
        // is still good.
        Json unstorable = verifyBody(QStringLiteral("ann@example.org"), code);
        // The length is given because a string built from the literal alone would end at the NUL
        // and send the harmless "lin".
        unstorable["device_name"] = std::string("lin\0ux", 6);
        QCOMPARE(server.post("auth/verify-code", unstorable).status, 400);

        const auto first = server.post("auth/verify-code", verifyBody(QStringLiteral("ann@example.org"), code));
        QCOMPARE(first.status, 200);
        QVERIFY(first.json["access_token"].is_string());
        QVERIFY(first.json["refresh_token"].is_string());
        // 900 seconds are the 15 minutes that accessTokensExpireAndLogoutRevokes checks to the
        // second.
        QCOMPARE(first.json["expires_in"].get<int>(), 900);
        const Json &user = first.json["user"];
        const std::vector<std::string> members{"id", "email", "role", "lang", "sr_algorithm", "fsrs_w", "fsrs_fit", "theme",
                                               "seed_color", "dynamic_color", "contrast", "created_at",
                                               "last_login_at"};
        std::vector<std::string> found;
        for (const auto &[key, value] : user.items())
            found.push_back(key);
        // Both lists are ordered, so a member added, dropped or moved fails here. A change to the
        // profile has to be entered in this list too.
        QVERIFY(found == members);
        QCOMPARE(user["email"].get<std::string>(), std::string("ann@example.org"));
        QCOMPARE(user["role"].get<std::string>(), std::string("user"));
        QCOMPARE(user["sr_algorithm"].get<std::string>(), std::string("sm2"));

        // A code works once; signing in again finds the same user.
        QCOMPARE(server.post("auth/verify-code", verifyBody(QStringLiteral("ann@example.org"), code)).status, 401);
        const auto again = server.signIn(QStringLiteral("ann@example.org"));
        QCOMPARE(again.user["id"], user["id"]);

        QCOMPARE(server.signIn(adminEmail).user["role"].get<std::string>(), std::string("admin"));
    }

    // Three codes for one address, each ended in its own way: used on the fifth try, spent by
    // wrong tries, and expired. All three are requested before the clock moves, which the limit
    // per address still allows.
    void codesExpireAndDieAfterFiveWrongTries()
    {
        TestServer server;
        const QString email = QStringLiteral("bob@example.org");
        server.post("auth/request-code", Json{{"email", toStd(email)}});
        QString code = server.lastCode(email);
        // The guess must differ from the real code, so the other constant is taken in the rare
        // case that the code is all zeros.
        const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        // Four wrong tries leave the code alive, so the right one still works as the fifth try.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(server.post("auth/verify-code", verifyBody(email, wrong)).status, 401);
        QCOMPARE(server.post("auth/verify-code", verifyBody(email, code)).status, 200);

        server.post("auth/request-code", Json{{"email", toStd(email)}});
        code = server.lastCode(email);
        // The fifth wrong try uses the code up, and even the right code is then answered like a
        // wrong one.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(server.post("auth/verify-code", verifyBody(email, wrong)).status, 401);
        QCOMPARE(server.post("auth/verify-code", verifyBody(email, code)).status, 401);

        server.post("auth/request-code", Json{{"email", toStd(email)}});
        code = server.lastCode(email);
        // Exactly ten minutes is already too late: the last second in which a code works lies
        // before 600.
        server.advance(10 * 60);
        QCOMPARE(server.post("auth/verify-code", verifyBody(email, code)).status, 401);
    }

    // The refused rows hold characters that are invisible, change how the text around them is
    // shown, or have no agreed meaning. The row with umlauts guards the other side: the rule must
    // not shrink to ASCII only.
    void unprintableAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("status");
        QTest::newRow("plain") << QStringLiteral("ann@example.org") << 200;
        QTest::newRow("letters beyond ASCII") << QStringLiteral("änn@exämple.org") << 200;
        QTest::newRow("NUL") << QStringLiteral("ann%1@example.org").arg(QChar(0)) << 400;
        QTest::newRow("ESC") << QStringLiteral("ann\x1b[31m@example.org") << 400;
        QTest::newRow("right-to-left override") << QStringLiteral("ann\u202e@example.org") << 400;
        QTest::newRow("line separator") << QStringLiteral("ann@example.org\u2028x") << 400;
        QTest::newRow("zero-width space") << QStringLiteral("a\u200bnn@example.org") << 400;
        QTest::newRow("no-break space") << QStringLiteral("a\u00a0nn@example.org") << 400;
        QTest::newRow("private use") << QStringLiteral("a\ue000nn@example.org") << 400;
    }

    void unprintableAddressesAreRefused()
    {
        QFETCH(QString, email);
        QFETCH(int, status);
        TestServer server;
        QCOMPARE(server.post("auth/request-code", Json{{"email", toStd(email)}}).status, status);
        // Ties the answer to the effect: a code is mailed exactly when the status is 200, so a
        // refused address must not have received one.
        QCOMPARE(server.lastCode(email).isEmpty(), status != 200);
    }

    // Codes mailed to one address: after the first three of a day each next one waits twice
    // as long (a minute, two, ...), five an hour and ten a day at most. A client that asks
    // whenever Retry-After allows gets ten codes a day, so fifty guesses at the account.
    void codesMailedToAnAddressBackOff()
    {
        // The first limits, which count across addresses, are put out of reach, so a 429 below can
        // come only from the rule for a single address.
        TestServer server([](server::ServerOptions &options) { options.signIn = server::SignInLimits{100'000, 100'000, 100'000}; });
        const auto ask = [&](const char *email) { return server.post("auth/request-code", Json{{"email", email}}); };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ask("carl@example.org").status, 200);
        std::vector<std::string> waits;
        // Each round asks too early, waits as long as it was told and asks again. The second
        // address is served in the same moment, which shows that the wait belongs to the address
        // and not to the client.
        for (int i = 0; i < 3; ++i) {
            const auto refused = ask("carl@example.org");
            QCOMPARE(refused.status, 429);
            waits.push_back(refused.retryAfter);
            QCOMPARE(ask("dora@example.org").status, 200);
            server.advance(std::stoll(refused.retryAfter));
            QCOMPARE(ask("carl@example.org").status, 200);
        }
        // The third wait is the hour's fifth code: the first code of the hour has to age out.
        QCOMPARE(waits, (std::vector<std::string>{"60", "120", "3420"}));

        // Six codes are out by now: three at the start and one at the end of each round. The clock
        // stands at 3600 seconds, which is where the count of elapsed time begins.
        int mailed = 6;
        for (qint64 elapsed = 60 + 120 + 3420; elapsed < 24 * 3600;) {
            const auto answer = ask("carl@example.org");
            if (answer.status == 200) {
                ++mailed;
                continue;
            }
            QCOMPARE(answer.status, 429);
            const qint64 wait = std::stoll(answer.retryAfter);
            // A wait of zero would leave elapsed unchanged and the loop would never end.
            QVERIFY(wait > 0);
            server.advance(wait);
            elapsed += wait;
        }
        // The loop stops at 24 hours because the codes of second 0 then leave the day, and further
        // ones may be mailed again.
        QCOMPARE(mailed, 10);
    }

    // Limits per client (its network address): a client may ask for few codes and send few
    // wrong ones an hour, across e-mail addresses; the right code gives its try back.
    void codesAreLimitedPerClient()
    {
        // The first two numbers allow three code requests and three wrong codes per client and
        // hour. The others are set high so that they do not interfere.
        TestServer server([](server::ServerOptions &options) { options.signIn = {3, 3, 1000, 1000, 1000, 1000}; });
        const auto address = [](int i) { return QStringLiteral("guess%1@example.org").arg(i); };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(server.post("auth/request-code", Json{{"email", toStd(address(i))}}).status, 200);
        const auto refused = server.post("auth/request-code", Json{{"email", toStd(address(3))}});
        QCOMPARE(refused.status, 429);
        // No time has passed since the first request, so the wait is the full hour.
        QCOMPARE(refused.retryAfter, std::string("3600"));
        QVERIFY(server.lastCode(address(3)).isEmpty());

        // A right code sent before the wrong ones. If it had used up one of the three tries, the
        // third wrong code below would get 429 and not 401.
        QCOMPARE(server.post("auth/verify-code", verifyBody(address(2), server.lastCode(address(2)))).status, 200);
        for (int i = 0; i < 3; ++i) {
            const QString wrong = server.lastCode(address(i)) == "000000" ? "111111" : "000000";
            QCOMPARE(server.post("auth/verify-code", verifyBody(address(i), wrong)).status, 401);
        }
        // The fourth try waits, even with the right code.
        const auto waiting = server.post("auth/verify-code", verifyBody(address(0), server.lastCode(address(0))));
        QCOMPARE(waiting.status, 429);
        QCOMPARE(waiting.retryAfter, std::string("3600"));

        // Half an hour on, the tries still count. The second step brings the total to 3601
        // seconds, one past the hour, and both limits are free again. New codes are needed by
        // then, as those from the start have expired.
        server.advance(1800);
        QCOMPARE(server.post("auth/verify-code", verifyBody(address(1), server.lastCode(address(1)))).status, 429);
        server.advance(1801);
        QCOMPARE(server.post("auth/request-code", Json{{"email", toStd(address(0))}}).status, 200);
        QCOMPARE(server.post("auth/verify-code", verifyBody(address(0), server.lastCode(address(0)))).status, 200);
    }

    // Wrong codes sent at once from one client are each counted before any is checked.
    void wrongCodesSentAtOnceAreCountedFirst()
    {
        // Only the second number, ten wrong codes per client, is meant to be reached. Nine
        // addresses share the 45 guesses, five each, so the count has to hold across addresses.
        TestServer server([](server::ServerOptions &options) { options.signIn = {1000, 10, 1000, 1000, 1000, 1000}; });
        for (int i = 0; i < 9; ++i)
            server.post("auth/request-code", Json{{"email", toStd(QStringLiteral("many%1@example.org").arg(i))}});
        // The threads raise this together, so it has to be atomic.
        std::atomic<int> checked = 0;
        std::vector<std::jthread> guessers;
        for (int i = 0; i < 45; ++i)
            guessers.emplace_back([&, i] {
                const QString email = QStringLiteral("many%1@example.org").arg(i % 9);
                // The letter at the end keeps the guess from matching a code made of digits, so a
                // 401 always means that a wrong code was really checked.
                if (server.post("auth/verify-code", verifyBody(email, QStringLiteral("12345x"))).status == 401)
                    ++checked;
            });
        // Destroying a jthread joins it, so clearing the vector waits for all guesses before the
        // result is read.
        guessers.clear();
        // If a guess were counted only after its check, several requests could pass the limit
        // together and more than ten would be answered with 401.
        QCOMPARE(checked.load(), 10);
    }

    // Everybody together may have only so many codes mailed; wrong codes from a hundred
    // addresses hold back nobody who has their code.
    void theOverallLimitHoldsMailingOnly()
    {
        TestServer server([](server::ServerOptions &options) {
            // Starts again from the default limits and changes one, so the limits per client and
            // per address stay in force as they are by default.
            options.signIn = server::SignInLimits{};
            options.signIn.codeRequestsOverall = 3;
            options.trustedProxy = "127.0.0.1";
        });
        httplib::Client client("127.0.0.1", server.port());
        // The server trusts the local address as a proxy, so each value given here in
        // X-Forwarded-For counts as a separate client.
        const auto from = [&](const std::string &address, const std::string &path, const Json &body) {
            return client.Post(("/v1/" + path).c_str(), {{"X-Forwarded-For", address}}, body.dump(), "application/json");
        };
        QCOMPARE(from("10.1.0.1", "auth/request-code", Json{{"email", "ann@example.org"}})->status, 200);
        // 101 clients with ten guesses each make 1010 wrong codes. The client number is split over
        // two parts of the address, so number 100 becomes 10.2.1.0. No code was ever requested for
        // these addresses, and the answer is still a plain 401.
        for (int peer = 0; peer < 101; ++peer)
            for (int guess = 0; guess < 10; ++guess) {
                const std::string email = "victim" + std::to_string(guess) + "@example.org";
                QCOMPARE(from("10.2." + std::to_string(peer / 100) + '.' + std::to_string(peer % 100),
                              "auth/verify-code", verifyBody(toQString(email), QStringLiteral("000000")))
                             ->status,
                         401);
            }
        QCOMPARE(from("10.1.0.1", "auth/verify-code", verifyBody("ann@example.org", server.lastCode("ann@example.org")))
                     ->status,
                 200);
        // Together with the request at the start, these two use up the overall three. Each comes
        // from its own client and names its own address, so the refusal after them can be due to
        // nothing but the overall limit.
        QCOMPARE(from("10.1.0.2", "auth/request-code", Json{{"email", "bob@example.org"}})->status, 200);
        QCOMPARE(from("10.1.0.3", "auth/request-code", Json{{"email", "cid@example.org"}})->status, 200);
        const auto refused = from("10.1.0.4", "auth/request-code", Json{{"email", "dan@example.org"}});
        QCOMPARE(refused->status, 429);
        QCOMPARE(refused->get_header_value("Retry-After"), std::string("3600"));
    }

    // An IPv6 client is counted by its /64, which one subscriber usually holds whole; an
    // IPv4 address mapped into IPv6 is that IPv4 address.
    void clientsAreCountedByTheirNetwork_data()
    {
        QTest::addColumn<std::string>("first");
        QTest::addColumn<std::string>("second");
        QTest::addColumn<int>("status");
        QTest::newRow("same /64") << std::string("2001:db8:1:2::1") << std::string("2001:db8:1:2:ffff::9") << 429;
        QTest::newRow("next /64") << std::string("2001:db8:1:2::1") << std::string("2001:db8:1:3::1") << 200;
        QTest::newRow("mapped IPv4") << std::string("::ffff:10.0.0.1") << std::string("10.0.0.1") << 429;
        QTest::newRow("two IPv4") << std::string("10.0.0.1") << std::string("10.0.0.2") << 200;
    }

    void clientsAreCountedByTheirNetwork()
    {
        QFETCH(std::string, first);
        QFETCH(std::string, second);
        QFETCH(int, status);
        TestServer server([](server::ServerOptions &options) {
            options.signIn.codeRequestsPerPeer = 1;
            options.trustedProxy = "127.0.0.1";
        });
        httplib::Client client("127.0.0.1", server.port());
        const auto from = [&](const std::string &address, const char *email) {
            return client.Post("/v1/auth/request-code", {{"X-Forwarded-For", address}},
                               Json{{"email", email}}.dump(), "application/json")->status;
        };
        // The two requests name different e-mail addresses, so only the client behind them can
        // make the second one fail.
        QCOMPARE(from(first, "ann@example.org"), 200);
        QCOMPARE(from(second, "bob@example.org"), status);
    }

    // Behind a reverse proxy every request comes from the proxy: the client is the address
    // the proxy appended to X-Forwarded-For, and only a trusted proxy is believed.
    void aTrustedProxyNamesTheClient()
    {
        // The e-mail address is the same in each request. The test stays below the three codes
        // that an address may get at once, so a 429 here comes from the limit per client.
        const auto requestFrom = [](const TestServer &server, const std::string &forwardedFor) {
            httplib::Client client("127.0.0.1", server.port());
            return client.Post("/v1/auth/request-code", {{"X-Forwarded-For", forwardedFor}},
                               R"({"email": "ann@example.org"})", "application/json")
                ->status;
        };
        TestServer proxied([](server::ServerOptions &options) {
            options.signIn.codeRequestsPerPeer = 1;
            options.trustedProxy = "127.0.0.1";
        });
        QCOMPARE(requestFrom(proxied, "10.0.0.1"), 200);
        QCOMPARE(requestFrom(proxied, "10.0.0.1"), 429);
        QCOMPARE(requestFrom(proxied, "10.0.0.2"), 200);
        QCOMPARE(requestFrom(proxied, "10.0.0.9, 10.0.0.1"), 429);  // the first entry is the client's to forge

        // Without a trusted proxy the header is ignored. Both requests count for the local
        // connection they came over, and the second is refused although it names another address.
        TestServer direct([](server::ServerOptions &options) { options.signIn.codeRequestsPerPeer = 1; });
        QCOMPARE(requestFrom(direct, "10.0.0.1"), 200);
        QCOMPARE(requestFrom(direct, "10.0.0.2"), 429);
    }

    // Traces the chain of refresh tokens: the first is exchanged, then exchanged again as a retry,
    // and the pair from the retry is rotated once more. The pair from the first exchange is then a
    // dead branch, and using it must end the living one too.
    void refreshRotatesAndAReusedTokenEndsTheSession()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("eve@example.org"));
        QCOMPARE(server.get("me", session.accessToken).status, 200);

        const auto rotated = server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}});
        QCOMPARE(rotated.status, 200);
        const QString next = toQString(rotated.json["refresh_token"].get<std::string>());
        const QString access = toQString(rotated.json["access_token"].get<std::string>());
        QVERIFY(next != session.refreshToken);
        QCOMPARE(server.get("me", access).status, 200);

        // The old token again within a minute is a retry after a lost answer: its new pair
        // replaces the one handed out before, so only one branch of the session lives.
        const auto retried = server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}});
        QCOMPARE(retried.status, 200);
        const QString retriedAccess = toQString(retried.json["access_token"].get<std::string>());
        const QString retriedRefresh = toQString(retried.json["refresh_token"].get<std::string>());
        QCOMPARE(server.get("me", retriedAccess).status, 200);
        // The access token of the replaced pair stops working at once, well before its 15 minutes
        // are over.
        QCOMPARE(server.get("me", access).status, 401);
        const auto again = server.post("auth/refresh", Json{{"refresh_token", toStd(retriedRefresh)}});
        QCOMPARE(again.status, 200);
        // The superseded token is used up: presented after the minute, it ends the session.
        server.advance(61);
        // The three refusals depend on their order: presenting the superseded token ends the
        // session, and the next two lines show that the newest access and refresh tokens went with
        // it.
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(next)}}).status, 401);
        QCOMPARE(server.get("me", toQString(again.json["access_token"].get<std::string>())).status, 401);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", again.json["refresh_token"]}}).status, 401);
    }

    // A retry is allowed once, within a minute of the token's first use: a stolen token
    // replayed every fifty seconds does not keep a session alive.
    void aRefreshTokenIsRetriedOnceWithinTheMinute_data()
    {
        QTest::addColumn<qint64>("firstRetry");
        QTest::addColumn<qint64>("secondRetry");
        QTest::newRow("at +50 s and +100 s") << qint64(50) << qint64(50);
        QTest::newRow("twice within the minute") << qint64(10) << qint64(10);
    }

    void aRefreshTokenIsRetriedOnceWithinTheMinute()
    {
        QFETCH(qint64, firstRetry);
        QFETCH(qint64, secondRetry);
        TestServer server;
        const auto session = server.signIn(QStringLiteral("eve@example.org"));
        const Json stolen{{"refresh_token", toStd(session.refreshToken)}};
        QCOMPARE(server.post("auth/refresh", stolen).status, 200);
        server.advance(firstRetry);
        const auto retried = server.post("auth/refresh", stolen);
        QCOMPARE(retried.status, 200);
        server.advance(secondRetry);
        // A second retry is treated as misuse and not merely refused: the pair that the first
        // retry handed out, still unused, is dead afterwards.
        QCOMPARE(server.post("auth/refresh", stolen).status, 401);
        QCOMPARE(server.get("me", toQString(retried.json["access_token"].get<std::string>())).status, 401);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", retried.json["refresh_token"]}}).status, 401);
    }

    // Used and expired tokens and expired codes are deleted now and then; a used token still
    // ends its session when it comes back after its record is gone.
    void usedTokensAndCodesArePurged()
    {
        TestServer server;
        auto session = server.signIn(QStringLiteral("eve@example.org"));
        const QString first = session.refreshToken;
        QString current = first;
        // Twenty rotations leave a trail of used tokens, and the code requested after them is
        // never used. Both kinds must be gone after the purge.
        for (int i = 0; i < 20; ++i) {
            const auto rotated = server.post("auth/refresh", Json{{"refresh_token", toStd(current)}});
            QCOMPARE(rotated.status, 200);
            current = toQString(rotated.json["refresh_token"].get<std::string>());
        }
        server.post("auth/request-code", Json{{"email", "ann@example.org"}});
        // One second past the interval, so that the refresh that follows also sets off the purge.
        // The current token has to outlive the interval for that refresh to succeed.
        server.advance(server::AuthService::purgeIntervalSeconds + 1);
        const auto latest = server.post("auth/refresh", Json{{"refresh_token", toStd(current)}});
        QCOMPARE(latest.status, 200);
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // callers pass fixed names.
        const auto rows = [&](const char *table) {
            std::int64_t count = 0;
            server.sql([&](server::SqlSession &db) {
                count = db.query(std::string("SELECT COUNT(*) FROM ") + table).integerOrZero();
            });
            return count;
        };
        QCOMPARE(rows("refresh_tokens"), 2);  // the one just used and its successor
        // Covers the used code from the sign-in as well as the unused one, which has expired by
        // now.
        QCOMPARE(rows("login_codes"), 0);
        // The row of this token was purged, as the count above shows, yet the server must still
        // connect the token with its session: the access token issued a moment ago stops working.
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(first)}}).status, 401);
        QCOMPARE(server.get("me", toQString(latest.json["access_token"].get<std::string>())).status, 401);
    }

    // The counterpart to the retry within a minute: at 61 seconds the same request counts as
    // reuse. The successor was never used and is still refused, because the whole session has
    // ended.
    void aReusedTokenAfterTheMinuteEndsTheSession()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("eve@example.org"));
        const auto rotated = server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}});
        const QString next = toQString(rotated.json["refresh_token"].get<std::string>());
        const QString access = toQString(rotated.json["access_token"].get<std::string>());
        server.advance(61);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}}).status, 401);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(next)}}).status, 401);
        QCOMPARE(server.get("me", access).status, 401);
        // A token that belongs to no session gets the same status as a reused one.
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", "made-up"}}).status, 401);
    }

    void accessTokensExpireAndLogoutRevokes()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("fay@example.org"));
        QCOMPARE(server.get("me").status, 401);
        // The lifetime is checked on both sides of its edge: the token works at 899 seconds and
        // fails at 900.
        server.advance(15 * 60 - 1);
        QCOMPARE(server.get("me", session.accessToken).status, 200);
        server.advance(1);
        QCOMPARE(server.get("me", session.accessToken).status, 401);

        const auto refreshed = server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}});
        QCOMPARE(refreshed.status, 200);
        const QString refresh = toQString(refreshed.json["refresh_token"].get<std::string>());
        const QString access = toQString(refreshed.json["access_token"].get<std::string>());
        // Logging out takes the refresh token but also ends the access token of the same session,
        // which otherwise would have had its full 15 minutes left.
        QCOMPARE(server.post("auth/logout", Json{{"refresh_token", toStd(refresh)}}).status, 204);
        QCOMPARE(server.get("me", access).status, 401);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(refresh)}}).status, 401);
    }

    // An empty seed colour is accepted and stands for the default. The last row matters most: role
    // is a member of the profile that is read, but a patch naming it must fail, or users could
    // make themselves administrators.
    void profilePatchValidatesEachMember_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<int>("status");
        QTest::newRow("theme") << "{\"theme\":\"dark\"}" << 200;
        QTest::newRow("bad theme") << "{\"theme\":\"sepia\"}" << 400;
        QTest::newRow("seed") << "{\"seed_color\":\"#a1b2c3\"}" << 200;
        QTest::newRow("default seed") << "{\"seed_color\":\"\"}" << 200;
        QTest::newRow("bad seed") << "{\"seed_color\":\"red\"}" << 400;
        QTest::newRow("dynamic") << "{\"dynamic_color\":true}" << 200;
        QTest::newRow("dynamic as text") << "{\"dynamic_color\":\"true\"}" << 400;
        QTest::newRow("contrast") << "{\"contrast\":\"high\"}" << 200;
        QTest::newRow("bad contrast") << "{\"contrast\":\"max\"}" << 400;
        QTest::newRow("lang") << "{\"lang\":\"ru\"}" << 200;
        QTest::newRow("bad lang") << "{\"lang\":\"fr\"}" << 400;
        QTest::newRow("algorithm") << "{\"sr_algorithm\":\"fsrs\"}" << 200;
        QTest::newRow("bad algorithm") << "{\"sr_algorithm\":\"leitner\"}" << 400;
        QTest::newRow("unknown member") << "{\"role\":\"admin\"}" << 400;
    }

    void profilePatchValidatesEachMember()
    {
        QFETCH(QString, patch);
        QFETCH(int, status);
        TestServer server;
        const auto session = server.signIn(QStringLiteral("gil@example.org"));
        // The result is dereferenced without a check, so the patch in each data row has to be
        // well-formed JSON, including those meant to be refused.
        const Json body = *parseJson(patch);
        const auto reply = server.patch("me", body, session.accessToken);
        QCOMPARE(reply.status, status);
        // The profile is read again rather than taken from the patch reply, so the loop sees what
        // was stored.
        const auto me = server.get("me", session.accessToken).json;
        for (const auto &[key, value] : body.items()) {
            // Seed colours are stored in capitals: "#a1b2c3" comes back as "#A1B2C3". After a
            // refusal the value must not have been taken over, which can be tested only because no
            // bad value equals the one of a new account.
            if (status == 200 && key == "seed_color")
                QCOMPARE(me[key].get<std::string>(), QString::fromStdString(value.get<std::string>()).toUpper().toStdString());
            else if (status == 200)
                QVERIFY(me[key] == value);
            else
                QVERIFY(me[key] != value);
        }
    }

    // One administrator and one user go through refusals, a ban, an unban, a promotion and a
    // deletion. The audit log is read near the end and has to match these steps, so a step added
    // in between shifts the pages checked there.
    void administrationRules()
    {
        TestServer server(configureAdmin);
        const auto admin = server.signIn(adminEmail);
        const auto user = server.signIn(QStringLiteral("hal@example.org"));
        const std::string adminId = admin.user["id"].get<std::string>();
        const std::string userId = user.user["id"].get<std::string>();

        for (const std::string &path : std::vector<std::string>{"admin/stats", "admin/users", "admin/audit", "admin/users/" + adminId})
            QCOMPARE(server.get(path, user.accessToken).status, 403);
        QCOMPARE(server.post("admin/users/" + adminId + "/ban", Json{{"reason", "x"}}, user.accessToken).status, 403);

        // Nothing may be aimed at the caller, who is here also the last administrator.
        QCOMPARE(server.post("admin/users/" + adminId + "/ban", Json{{"reason", "x"}}, admin.accessToken).status, 409);
        QCOMPARE(server.post("admin/users/" + adminId + "/role", Json{{"role", "user"}}, admin.accessToken).status, 409);
        QCOMPARE(server.del("admin/users/" + adminId, admin.accessToken).status, 409);

        const auto banned = server.post("admin/users/" + userId + "/ban", Json{{"reason", "spam"}}, admin.accessToken);
        QCOMPARE(banned.status, 200);
        QCOMPARE(banned.json["banned"].get<bool>(), true);
        // A banned user gets 403 where an ended session gets 401, so a client can tell the two
        // apart. The refresh token is answered in the same way.
        QCOMPARE(server.get("me", user.accessToken).status, 403);
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(user.refreshToken)}}).status, 403);
        // The same answer as for anyone, so the endpoint tells nobody who is banned; no code is sent.
        const QString lastSent = server.lastCode(QStringLiteral("hal@example.org"));
        QCOMPARE(server.post("auth/request-code", Json{{"email", "hal@example.org"}}).status, 200);
        QCOMPARE(server.lastCode(QStringLiteral("hal@example.org")), lastSent);
        // The last code mailed is the one already spent on signing in, so this fails as any used
        // code does and does not mention the ban.
        QCOMPARE(server.post("auth/verify-code", verifyBody(QStringLiteral("hal@example.org"), lastSent)).status, 401);
        QCOMPARE(server.post("admin/users/" + userId + "/unban", Json::object(), admin.accessToken).status, 200);
        // The unban ends the sessions of before: the user signs in again.
        QCOMPARE(server.get("me", user.accessToken).status, 401);
        const auto back = server.signIn(QStringLiteral("hal@example.org"));

        QCOMPARE(server.post("admin/users/" + userId + "/role", Json{{"role", "owner"}}, admin.accessToken).status, 400);
        QCOMPARE(server.post("admin/users/" + userId + "/role", Json{{"role", "admin"}}, admin.accessToken).status, 200);
        // The token was issued before the promotion and works for administration at once, so the
        // role is looked up on each request and not fixed when signing in.
        QCOMPARE(server.get("admin/stats", back.accessToken).status, 200);

        // Four events are expected: role change, unban, ban and the server's grant. Two pages of
        // two cover them, and the second starts at the ban. The refused attempts above must have
        // left no event, or the pages would shift.
        const auto audit = server.get("admin/audit?limit=2", admin.accessToken).json;
        QCOMPARE(audit["events"].size(), std::size_t(2));
        QCOMPARE(audit["has_more"].get<bool>(), true);
        // Newest first: the role change, the ban, then the server's grant to the configured address.
        const Json &latest = audit["events"][0];
        QCOMPARE(latest["action"].get<std::string>(), std::string("set_role"));
        QCOMPARE(latest["before"]["role"].get<std::string>(), std::string("user"));
        QCOMPARE(latest["after"]["role"].get<std::string>(), std::string("admin"));
        const auto rest = server.get("admin/audit?limit=2&cursor=" + audit["next_cursor"].get<std::string>(),
                                     admin.accessToken).json;
        QCOMPARE(rest["events"].size(), std::size_t(2));
        QCOMPARE(rest["events"][0]["action"].get<std::string>(), std::string("ban"));
        QCOMPARE(rest["events"][0]["after"]["banned_reason"].get<std::string>(), std::string("spam"));
        QCOMPARE(rest["events"][1]["actor_user_id"].get<std::string>(), std::string("server"));

        // The search ignores case, as "HAL" finds the address in small letters.
        const auto page = server.get("admin/users?limit=50&skip=0&search=HAL", admin.accessToken).json;
        QCOMPARE(page["total"].get<int>(), 1);
        QCOMPARE(page["users"][0]["id"].get<std::string>(), userId);
        // %25 is an encoded percent sign. It has to be searched for as a plain character; as a SQL
        // wildcard it would match every user.
        QCOMPARE(server.get("admin/users?search=%25", admin.accessToken).json["total"].get<int>(), 0);

        QCOMPARE(server.del("admin/users/" + userId, admin.accessToken).status, 204);
        QCOMPARE(server.get("me", back.accessToken).status, 401);
        QCOMPARE(server.get("admin/users/" + userId, admin.accessToken).status, 404);
        const auto stats = server.get("admin/stats", admin.accessToken).json;
        // Checks that each figure is present and a whole number; a failure names the member.
        for (const char *member : {"users", "admins", "banned", "decks", "cards", "due_cards", "reviews",
                                   "reviews_last_24h", "reviews_last_7d", "new_users_last_7d"})
            QVERIFY2(stats[member].is_number_integer(), member);
        // Only the administrator is left, so deleted users are not counted.
        QCOMPARE(stats["users"].get<int>(), 1);
    }

    // The configured address is made an administrator when its account is created (see
    // administrationRules) or when no active administrator is left, each time with an audit
    // event; a demotion by another administrator stays.
    void theConfiguredAdministratorIsGrantedOnlyWhenNeeded()
    {
        // Both servers use this folder in turn, so it is declared before them and removed after
        // them.
        QTemporaryDir data;
        const auto serveWith = [&](const QString &admin) {
            // The address is captured by value because the inner function is called after
            // serveWith has returned.
            return [&, admin](server::ServerOptions &options) {
                options.dataDir = data.path();
                options.mailLog = data.filePath("mail.log");
                options.adminEmail = admin;
            };
        };
        const QString bob = QStringLiteral("bob@example.org");
        {
            // No administrator yet: bob's account exists before the server names him.
            TestServer plain(serveWith({}));
            QCOMPARE(plain.signIn(bob).user["role"].get<std::string>(), std::string("user"));
        }
        TestServer server(serveWith(bob));
        const auto granted = server.signIn(bob);
        QCOMPARE(granted.user["role"].get<std::string>(), std::string("admin"));
        const std::string bobId = granted.user["id"].get<std::string>();

        const auto ann = server.signIn(QStringLiteral("ann@example.org"));
        const std::string annId = ann.user["id"].get<std::string>();
        QCOMPARE(server.post("admin/users/" + annId + "/role", Json{{"role", "admin"}}, granted.accessToken).status, 200);
        QCOMPARE(server.post("admin/users/" + bobId + "/role", Json{{"role", "user"}}, ann.accessToken).status, 200);
        // Signing in is a moment at which a grant could happen again. The other administrator is
        // still active, so the demotion must hold.
        QCOMPARE(server.signIn(bob).user["role"].get<std::string>(), std::string("user"));

        const auto events = server.get("admin/audit", ann.accessToken).json["events"];
        // Newest first, the three are the demotion, the promotion of the second user and the
        // server's own grant. The last sign-in added nothing.
        QCOMPARE(events.size(), std::size_t(3));
        QCOMPARE(events[2]["actor_user_id"].get<std::string>(), std::string("server"));
        QCOMPARE(events[2]["target_user_id"].get<std::string>(), bobId);
        QCOMPARE(events[2]["before"]["role"].get<std::string>(), std::string("user"));
        QCOMPARE(events[2]["after"]["role"].get<std::string>(), std::string("admin"));
        QCOMPARE(events[0]["actor_user_id"].get<std::string>(), annId);
        QCOMPARE(events[0]["target_user_id"].get<std::string>(), bobId);

        // A delete stays a delete: the configured address signs up again as a user.
        QCOMPARE(server.del("admin/users/" + bobId, ann.accessToken).status, 204);
        QCOMPARE(server.signIn(bob).user["role"].get<std::string>(), std::string("user"));
    }

    // Each kind of failure is met in turn: an unknown path, a body cut short, a body too large and
    // a forged token. The message must be in the JSON error member, where errorOf looks for it.
    void httpErrorsAreJson()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("ida@example.org"));
        const auto unknown = server.get("no/such/path", session.accessToken);
        QCOMPARE(unknown.status, 404);
        QVERIFY(!errorOf(unknown).empty());
        const auto malformed = server.postRaw("sync/push", "{\"ops\": [", session.accessToken);
        QCOMPARE(malformed.status, 400);
        QCOMPARE(errorOf(malformed), std::string("malformed JSON"));
        // One byte over 4 MiB. The body is only spaces, so its size and not its content has to
        // decide the answer.
        const auto huge = server.postRaw("sync/push", std::string(4 * 1024 * 1024 + 1, ' '), session.accessToken);
        QCOMPARE(huge.status, 413);
        QVERIFY(!errorOf(huge).empty());
        QCOMPARE(server.get("me", QStringLiteral("forged")).status, 401);
    }

    // Deep nesting is refused before it costs the server a deep recursion or millions of
    // nodes, on the one route that reads large bodies (a sign-in route refuses such a body
    // from its length); the server keeps answering.
    void deeplyNestedBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("50,000 levels") << QByteArray("{\"email\":") + QByteArray(50000, '[') + QByteArray(50000, ']') + "}";
        QTest::newRow("4 MiB of unclosed brackets") << QByteArray("{\"email\":") + QByteArray(4 * 1024 * 1024 - 16, '[');
    }

    void deeplyNestedBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        TestServer server;
        const auto session = server.signIn(QStringLiteral("ann@example.org"));
        const auto refused = server.postRaw("sync/push", body.toStdString(), session.accessToken);
        QCOMPARE(refused.status, 400);
        QCOMPARE(errorOf(refused), std::string("nesting deeper than 64 levels"));
        // The smaller body has 100,010 bytes and is already too large here, so the limit for this
        // route lies far below the 4 MiB of sync/push.
        QCOMPARE(server.postRaw("auth/request-code", body.toStdString()).status, 413);
        QCOMPARE(server.get("health").status, 200);
    }

    // The tokens from before the restart must still work along with the stored profile, so
    // whatever the server needs to check them has to be kept on disk and not only in memory.
    void dataSurvivesARestart()
    {
        TestServer server;
        const auto session = server.signIn(QStringLiteral("jon@example.org"));
        server.patch("me", Json{{"lang", "ru"}}, session.accessToken);
        server.restart();
        const auto me = server.get("me", session.accessToken);
        QCOMPARE(me.status, 200);
        QCOMPARE(me.json["lang"].get<std::string>(), std::string("ru"));
        QCOMPARE(server.post("auth/refresh", Json{{"refresh_token", toStd(session.refreshToken)}}).status, 200);
    }
};

QTEST_GUILESS_MAIN(ServerAccountsTest)
#include "test_server_accounts.moc"
