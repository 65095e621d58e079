#pragma once

#include <QLoggingCategory>

// Our own diagnostics, one category per area. Warnings show by default; the detail shows
// with QT_LOGGING_RULES="mnemara.*.debug=true". Nothing secret is ever written to them:
// no tokens, codes, media links or card texts.
Q_DECLARE_LOGGING_CATEGORY(lcSync)     // mnemara.sync: runs that failed and their retries
Q_DECLARE_LOGGING_CATEGORY(lcAudio)    // mnemara.audio: playback and speech failures
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // mnemara.platform: the keychain and other services
