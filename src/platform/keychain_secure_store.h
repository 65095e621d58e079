#pragma once

#include "platform/secure_store.h"

#include <QHash>

namespace mnemara {

// The secure store over the operating system's keychain (qtkeychain). Where the keychain
// has no backend (a Linux box without a secret service) reads yield none and writes are
// kept for this process only: secrets never fall back to a plain file.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
    // Values written while the keychain was unavailable; they live as long as the process.
    QHash<QString, QString> sessionOnly_;
};

} // namespace mnemara
