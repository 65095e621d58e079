#pragma once

#include <stdexcept>
#include <string>

namespace mnemara::server {

// A request that ends with an HTTP error status and the body {"error": message}.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline HttpError badRequest(const std::string &message) { return HttpError(400, message); }
inline HttpError unauthorized(const std::string &message) { return HttpError(401, message); }
inline HttpError forbidden(const std::string &message) { return HttpError(403, message); }
inline HttpError notFound(const std::string &message) { return HttpError(404, message); }
inline HttpError conflict(const std::string &message) { return HttpError(409, message); }

} // namespace mnemara::server
