#pragma once

#include <QCoroTask>
#include <QColor>
#include <QString>

#include <memory>
#include <optional>

namespace mnemara {

// Where the system accent colour comes from.
class AccentReader {
public:
    virtual ~AccentReader() = default;
    // None when the system reports no accent colour or it cannot be read.
    virtual QCoro::Task<std::optional<QColor>> read() = 0;
};

// Windows: asks "reg" for HKCU\Software\Microsoft\Windows\DWM\AccentColor, 3 seconds at most.
class RegistryAccentReader final : public AccentReader {
public:
    QCoro::Task<std::optional<QColor>> read() override;
};

// Systems without an accent colour to follow.
class NoAccentReader final : public AccentReader {
public:
    QCoro::Task<std::optional<QColor>> read() override { co_return std::nullopt; }
};

// The reader for this platform.
std::shared_ptr<AccentReader> systemAccentReader();

// The colour in the output of "reg query … /v AccentColor": the DWORD's low byte is red,
// then green, then blue; the top byte is ignored.
std::optional<QColor> accentFromRegOutput(const QString &output);

} // namespace mnemara
