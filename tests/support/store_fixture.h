#pragma once

#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "platform/uuid_source.h"

#include "await.h"

#include <QTemporaryDir>

#include <memory>

namespace mnemara::test {

// A real database file in a fresh temporary folder.
struct StoreFixture {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> database =
        std::make_shared<AppDatabase>(openDatabaseFile(dir.filePath(QStringLiteral("store.sqlite"))));

    // Runs `work(Store&)` on the worker and waits for it.
    template <typename Work>
    auto run(Work work)
    {
        return await(database->run(std::move(work)));
    }
};

// Predictable identifiers: ...0001, ...0002, … Values in `scripted` come first, which
// lets a test reuse an id to provoke a key conflict.
class CountingUuidSource final : public UuidSource {
public:
    QString next() override
    {
        if (!scripted.isEmpty())
            return scripted.takeFirst();
        return QStringLiteral("00000000-0000-4000-8000-%1").arg(++count, 12, 10, QLatin1Char('0'));
    }
    int count = 0;
    QStringList scripted;
};

} // namespace mnemara::test
