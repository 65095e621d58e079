/*
 * Defines the logging categories; each lets info messages and above through by default.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(lcSync, "mnemara.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudio, "mnemara.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "mnemara.platform", QtInfoMsg)
