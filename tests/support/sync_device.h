#pragma once

#include "api/api_client.h"
#include "repository/repository.h"
#include "db/store.h"
#include "platform/uuid_source.h"
#include "sync/sync_engine.h"

#include "await.h"
#include "memory_platform.h"
#include "store_fixture.h"

#include <QUrl>

namespace mnemara::test {

// One installation of the app as far as synchronisation goes: its own database file,
// secure store, API client, repository and sync engine. Two of these signed in to the same
// account are two devices of one user.
struct SyncDevice {
    QString deviceId;
    StoreFixture store;
    std::shared_ptr<MemorySecureStore> secrets = std::make_shared<MemorySecureStore>();
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<ApiClient> api;
    std::unique_ptr<Repository> repository;
    std::unique_ptr<SyncEngine> engine;
    QString account;

    SyncDevice(const QUrl &baseUrl, QString id, QDateTime now,
               std::chrono::milliseconds timeout = ApiClient::defaultTimeout)
        : deviceId(std::move(id)), clock(std::make_shared<ManualClock>(now))
    {
        api = std::make_shared<ApiClient>(baseUrl, secrets, clock, timeout);
        const QString device = deviceId;
        repository = std::make_unique<Repository>(
            store.database, [device]() -> QCoro::Task<QString> { co_return device; }, clock,
            [] { return SchedulerProfile{QStringLiteral("sm2"), std::nullopt}; }, std::make_shared<RandomUuidSource>());
        engine = std::make_unique<SyncEngine>(api, store.database, clock);
    }

    // Signs in with a code the caller fetched from the server's mail.
    void signIn(const QString &email, const std::function<QCoro::Task<>()> &requestCode,
                const std::function<QString()> &code)
    {
        await(requestCode());
        const AuthTokens tokens = await(api->verifyCode(email, code(), deviceId, QStringLiteral("test")));
        account = textMember(tokens.user, "id").value_or(QString());
    }

    void sync(int limitMs = 120'000) { await(engine->sync(account), limitMs); }

    std::vector<DeckRow> decks()
    {
        const QString a = account;
        return store.run([a](Store &s) { return s.allDecks(a); });
    }
    std::vector<CardRow> cards()
    {
        const QString a = account;
        return store.run([a](Store &s) {
            std::vector<CardRow> all;
            for (const DeckRow &deck : s.allDecks(a))
                for (CardRow &card : s.cardsByDeck(a, deck.id))
                    all.push_back(std::move(card));
            return all;
        });
    }
    std::int64_t openOutbox()
    {
        const QString a = account;
        return store.run([a](Store &s) { return s.pendingOutboxCount(a) + s.rejectedOutboxCount(a); });
    }
};

} // namespace mnemara::test
