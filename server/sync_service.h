#pragma once

#include "json/json.h"
#include "protocol/push.h"
#include "now_and_then.h"
#include "server_context.h"
#include "server_limits.h"
#include "users.h"

#include <functional>

namespace mnemara::server {

class Entities;

// Push applies a device's deck and card operations; pull hands out the user's change log.
class SyncService {
public:
    static constexpr int maxPullLimit = 200;
    // A push commits its operations in groups of this many (see push).
    static constexpr int operationsPerCommit = 100;
    // How long an applied operation's id is kept, to answer its repeat "duplicate" and to let
    // operations depending on it through. A repeat after that is applied again and meets the
    // versions it changed: a conflict, or for a delete of something never there, nothing.
    // The app sends an operation soon after those it depends on; one held back longer than
    // this (its entity's earlier change refused and left so) would be rejected.
    static constexpr qint64 appliedOperationDays = 180;
    static constexpr qint64 purgeIntervalSeconds = 3600;

    // `discardFiles` deletes media files of removed cards once their removal has committed.
    SyncService(ServerContext &context, ContentLimits limits, std::function<void(const QStringList &)> discardFiles);

    Json push(const User &user, const Json &body);
    // `total` "1": the first page of a long pull also says how many card changes follow the
    // cursor, for the app's progress.
    Json pull(const User &user, const std::string &cursor, const std::string &limit, const std::string &total = {});

private:
    struct Outcome;
    Outcome _apply(SqlSession &db, const User &user, const protocol::PushOperation &op,
                   const QSet<QString> &notApplied, QSet<QString> &knownApplied);
    // `growth` when the account's content has room for it; rejects a save that would take
    // the content past its quota.
    std::int64_t _roomFor(Entities &entities, std::int64_t growth) const;

    ServerContext &context_;
    ContentLimits limits_;
    std::function<void(const QStringList &)> discardFiles_;
    NowAndThen purge_{purgeIntervalSeconds};
};

} // namespace mnemara::server
