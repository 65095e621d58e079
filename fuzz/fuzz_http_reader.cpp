// The server's reader of HTTP requests: raw bytes, several requests in one input, sent over
// a socket pair to the handler of one connection. Every request a route receives must be
// one the input frames plainly (its head, then exactly the body its Content-Length names),
// in order; each gets one answer, and at most one refusal more ends the connection. A request
// assembled from another's body, a body read as a request, or an answer too many or too
// few is a fault.
#include "fuzz_input.h"
#include "guarded_http_server.h"
#include "request_head.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace mnemara;
using namespace mnemara::server;

namespace {

struct Seen {
    std::string method, target, body;
    bool operator==(const Seen &) const = default;
};

// The requests the input frames plainly, in order, up to the first one that is refused
// or incomplete.
std::vector<Seen> framedRequests(const std::string &input)
{
    std::vector<Seen> framed;
    for (std::size_t at = 0; at < input.size();) {
        std::size_t headEnd = std::string::npos;
        for (std::size_t i = at; i < input.size() && i - at < maxRequestHeadBytes; ++i) {
            if (input[i] != '\n')
                continue;
            if (i == at || input[i - 1] != '\r')
                return framed;
            if (i - at >= 3 && input[i - 2] == '\n') {
                headEnd = i + 1;
                break;
            }
        }
        if (headEnd == std::string::npos)
            return framed;
        const HeadCheck check = checkRequestHead(std::string_view(input).substr(at, headEnd - at));
        if (!check.head)
            return framed;
        const std::uint64_t length = check.head->contentLength.value_or(0);
        if (length > input.size() - headEnd)
            return framed;
        const std::string line = input.substr(at, input.find("\r\n", at) - at);
        const std::size_t targetStart = line.find(' ') + 1;
        framed.push_back({check.head->method, line.substr(targetStart, line.rfind(' ') - targetStart),
                          input.substr(headEnd, std::size_t(length))});
        at = headEnd + std::size_t(length);
    }
    return framed;
}

// The final statuses (1xx interim answers left out) of what the connection answered.
std::vector<int> statusesOf(const std::string &answers)
{
    std::vector<int> statuses;
    for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1)) {
        const int status = std::atoi(answers.substr(at + 9, 3).c_str());
        if (status >= 200)
            statuses.push_back(status);
    }
    return statuses;
}

struct Reader {
    GuardedHttpServer http{ConnectionLimits{.requestDeadline = std::chrono::milliseconds(2'000),
                                            .keepAliveIdle = std::chrono::milliseconds(2'000)},
                           {}};
    std::thread listener;
    std::mutex mutex;
    std::vector<Seen> seen;

    Reader()
    {
        const auto record = [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            seen.push_back({req.method, req.target, req.body});
            res.set_content("ok", "text/plain");
        };
        http.Get(".*", record).Post(".*", record).Put(".*", record).Patch(".*", record).Delete(".*", record)
            .Options(".*", record);
        // Serving needs a running server: it listens on loopback, and nothing connects there.
        if (http.bindWithBacklog("127.0.0.1", 0) <= 0)
            std::abort();
        listener = std::thread([this] { http.run(); });
        while (!http.isRunning())
            std::this_thread::yield();
    }

    ~Reader()
    {
        http.halt();
        listener.join();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Reader reader;
    const std::string input = fuzz::bytes(data, size);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    reader.seen.clear();
    std::thread serving([&] { reader.http.serve(ends[1]); });
    for (std::size_t sent = 0; sent < input.size();) {
        const ssize_t wrote = ::send(ends[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            break;
        sent += std::size_t(wrote);
    }
    ::shutdown(ends[0], SHUT_WR);
    std::string answers;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(ends[0], buffer, sizeof buffer, 0)) > 0;)
        answers.append(buffer, std::size_t(got));
    serving.join();
    ::close(ends[0]);

    const std::vector<Seen> framed = framedRequests(input);
    if (reader.seen.size() > framed.size() || !std::equal(reader.seen.begin(), reader.seen.end(), framed.begin())) {
        for (const auto &[name, list] : {std::pair{"received", &std::as_const(reader.seen)}, std::pair{"framed", &framed}})
            for (const Seen &request : *list)
                std::fprintf(stderr, "%s: %s %s (%zu bytes of body)\n", name, request.method.c_str(),
                             request.target.c_str(), request.body.size());
    }
    fuzz::require(reader.seen.size() <= framed.size()
                      && std::equal(reader.seen.begin(), reader.seen.end(), framed.begin()),
                  "a route received a request the input does not frame plainly");
    // One answer per request a route received, and at most one more: the refusal that ends
    // the connection.
    const std::size_t answered = statusesOf(answers).size();
    fuzz::require(answered == reader.seen.size() || answered == reader.seen.size() + 1,
                  "a request got no answer or more than one");
    return 0;
}
