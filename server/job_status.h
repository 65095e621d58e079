#pragma once

#include <QString>

namespace mnemara::server {

// The states of a background job (speech, weight fitting), as stored and as clients see them.
inline const QString queuedStatus = QStringLiteral("queued");
inline const QString runningStatus = QStringLiteral("running");
inline const QString completedStatus = QStringLiteral("completed");
inline const QString failedStatus = QStringLiteral("failed");

} // namespace mnemara::server
