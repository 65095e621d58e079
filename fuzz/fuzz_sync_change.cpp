// A change as the server's pull hands it out, decoded and applied to a real store.
#include "api/api_errors.h"
#include "db/connection/connection_io.h"
#include "db/store.h"
#include "fuzz_input.h"
#include "json/json.h"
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
        target.transaction([&] {
            server_changes::applyChange(target, QStringLiteral("fuzz-account"), *read.value,
                                        QStringLiteral("2026-06-01T12:00:00.000Z"));
        });
    } catch (const FormatFailure &) {
    }
    return 0;
}
