// The account server's readers of request bodies: push, pull, review submit, the profile
// patch and review revert. The first byte picks the reader, the rest is the body (for pull:
// the cursor, a newline, the limit). A reader may refuse with an HTTP error; anything else
// escaping it is a fault.
#include "auth_service.h"
#include "fuzz_input.h"
#include "http_error.h"
#include "review_service.h"
#include "sqlite_server_store.h"
#include "sync_service.h"
#include "users.h"

#include <QDir>
#include <QTemporaryDir>

using namespace mnemara;
using namespace mnemara::server;

namespace {

struct Server {
    // In memory-backed /dev/shm where there is one: durability is not under test here, and
    // a sync to disk per commit would be most of the time.
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/mnemara-fuzz-XXXXXX")
                                                               : QDir::tempPath() + QStringLiteral("/mnemara-fuzz-XXXXXX")};
    SqliteServerStore store{dir.filePath(QStringLiteral("server.sqlite"))};
    ServerContext context{store, [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC); },
                          QByteArray(32, 's')};
    SyncService sync{context, ContentLimits{}, nullptr};
    ReviewService reviews{context, ContentLimits{}};
    User user{.id = QStringLiteral("fuzz-user"), .email = QStringLiteral("fuzz@example.org"),
              .createdAt = QStringLiteral("2026-01-01T00:00:00.000Z")};

    Server()
    {
        store.transaction([&](SqlSession &db) { insertUser(db, user); });
    }
};

Json body(const std::string &text)
{
    const JsonRead read = readJson(text);
    if (!read.value || !read.value->is_object())
        throw badRequest("not a JSON object");
    return *read.value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Server server;
    if (size == 0)
        return 0;
    const std::string rest = fuzz::bytes(data + 1, size - 1);
    try {
        switch (data[0] % 5) {
        case 0:
            server.sync.push(server.user, body(rest));
            break;
        case 1: {
            const auto newline = rest.find('\n');
            server.sync.pull(server.user, rest.substr(0, newline),
                             newline == std::string::npos ? std::string() : rest.substr(newline + 1));
            break;
        }
        case 2:
            server.reviews.submit(server.user, body(rest));
            break;
        case 3: {
            User user = server.user;
            applyProfilePatch(user, body(rest));
            userJson(user).dump();
            break;
        }
        default:
            server.reviews.revert(server.user, body(rest));
            break;
        }
    } catch (const HttpError &) {
    }
    return 0;
}
