#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace mnemara {

// Short secrets (refresh token, cached profile, device id) kept under keys in the
// platform's credential store. Implementations never write a value in the clear.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The stored value, or none when nothing is stored or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace mnemara
