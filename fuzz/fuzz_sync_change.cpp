// A change as the server's pull hands it out, decoded and applied to a real store.
#include "db/connection/connection_io.h"
#include "db/store.h"
#include "fuzz_input.h"
#include "json/json.h"
#include "protocol/malformed_message.h"
#include "protocol/pull.h"
#include "sync/server_changes.h"

#include <QTemporaryDir>

using namespace mnemara;

namespace {

Store &store()
{
    static QTemporaryDir dir;
    static Store instance(openDatabaseFile(dir.filePath(QStringLiteral("fuzz.sqlite"))), nullptr);
    static const bool fast = [] {
        // Durability is not under test here; a sync to disk per input would be most of the time.
        instance.db().exec("PRAGMA synchronous = OFF");
        return true;
    }();
    (void)fast;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const JsonRead read = readJson(reinterpret_cast<const char *>(data), reinterpret_cast<const char *>(data) + size);
    if (!read.value)
        return 0;
    Store &target = store();
    try {
        const protocol::PullPage page =
            protocol::decodePage(QStringLiteral("fuzz-account"), Json{{"changes", Json::array({*read.value})}});
        target.transaction([&] {
            for (const protocol::PullChange &change : page.changes)
                server_changes::applyChange(target, change, QStringLiteral("2026-06-01T12:00:00.000Z"));
        });
    } catch (const protocol::MalformedMessage &) {
    }
    return 0;
}
