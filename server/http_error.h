#pragma once

#include <stdexcept>
#include <string>

namespace mnemara::server {

// A request that ends with an HTTP error status and the body {"error": message}.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string &message, long long retryAfterSeconds = 0)
        : std::runtime_error(message), status_(status), retryAfter_(retryAfterSeconds)
    {
    }
    int status() const { return status_; }
    // For 429 and 503: the Retry-After header's seconds; 0 for none.
    long long retryAfterSeconds() const { return retryAfter_; }

private:
    int status_;
    long long retryAfter_;
};

inline HttpError badRequest(const std::string &message) { return HttpError(400, message); }
inline HttpError unauthorized(const std::string &message) { return HttpError(401, message); }
inline HttpError forbidden(const std::string &message) { return HttpError(403, message); }
inline HttpError notFound(const std::string &message) { return HttpError(404, message); }
inline HttpError conflict(const std::string &message) { return HttpError(409, message); }
inline HttpError tooManyRequests(const std::string &message, long long retryAfterSeconds)
{
    return HttpError(429, message, retryAfterSeconds);
}

} // namespace mnemara::server
