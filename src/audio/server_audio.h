#pragma once

#include "json/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace mnemara {

class ApiClient;

// Audio generation failed. `code` is "quota" (the daily quota is used up), "unavailable"
// (the server has no speech service now) or "failed" (anything else).
class ServerAudioException : public std::runtime_error {
public:
    explicit ServerAudioException(QString code)
        : std::runtime_error("card audio: " + code.toStdString()), code_(std::move(code))
    {
    }
    const QString &code() const { return code_; }

private:
    QString code_;
};

namespace server_audio {
inline constexpr std::chrono::milliseconds pollInterval{2'000};
inline constexpr int maxPolls = 60;
} // namespace server_audio

// Asks the server to record the card and waits for the job to end: the completed job object
// ("id", "status", "media_id"). The first answer is examined before any waiting, so a job
// completed at once costs none. Fails with ServerAudioException, or with the client's
// transport failure for failures that are not server answers.
QCoro::Task<Json> generateCardAudio(std::shared_ptr<ApiClient> api, QString cardId, std::optional<QString> locale,
                                    std::chrono::milliseconds pollInterval = server_audio::pollInterval);

// The playable URL of the card's recording: the media entry with `mediaId` when given and
// listed (whatever its state), else the first ready "tts" entry; none without a URL.
QCoro::Task<std::optional<QString>> resolveTtsMediaUrl(std::shared_ptr<ApiClient> api, QString cardId,
                                                       std::optional<QString> mediaId);

} // namespace mnemara
