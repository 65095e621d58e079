#pragma once

#include "platform/secure_store.h"

#include <QHash>

namespace mnemara {

// A secure store that keeps its values in this process only: for demo runs (the screenshot
// mode) that must never touch the user's real credential store.
class ProcessSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (auto it = values_.constFind(key); it != values_.constEnd())
            co_return *it;
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values_.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values_.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> values_;
};

} // namespace mnemara
