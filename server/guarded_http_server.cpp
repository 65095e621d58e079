#include "guarded_http_server.h"

#include "client_address.h"
#include "json/json.h"
#include "request_head.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace mnemara::server {

namespace {

using Clock = std::chrono::steady_clock;

// How often an idle wait looks whether the server is stopping.
constexpr std::chrono::milliseconds stopCheck{100};

// Waits until `fd` is ready for `events` or `timeout` passes; false on timeout or error.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, int(std::max<std::int64_t>(timeout.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            return ready > 0;
    }
}

void addressOf(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

void peerOf(int fd, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        addressOf(address, ip, port);
}

// One accepted connection, read through a buffer. Reads stop at the current request's
// deadline.
class Connection : public httplib::Stream {
public:
    Connection(int fd, const ConnectionLimits &limits, const GuardedHttpServer &server)
        : fd_(fd), limits_(limits), server_(server), buffer_(maxRequestHeadBytes)
    {
    }

    // Waits for the next request's first byte: false when the client stays idle for the
    // keep-alive time, leaves, or the server stops.
    bool awaitRequest()
    {
        if (buffered() > 0) {  // the client sent it together with the previous one
            startRequest();
            return true;
        }
        if (!waitUntil(POLLIN, Clock::now() + limits_.keepAliveIdle))
            return false;
        startRequest();
        return fill() > 0;
    }

    // Reads until the buffer holds the next request's whole head and checks it: the head,
    // or why it is refused (status 0: the client left or ran out of time first, and no
    // answer is due). The head stays buffered for the library to parse.
    HeadCheck readHead()
    {
        for (std::size_t scanned = begin_;;) {
            for (; scanned < end_; ++scanned) {
                if (buffer_[scanned] != '\n')
                    continue;
                if (scanned == begin_ || buffer_[scanned - 1] != '\r')
                    return {std::nullopt, {400, "malformed request head"}};
                if (scanned - begin_ >= 3 && buffer_[scanned - 2] == '\n')
                    return checkRequestHead(std::string_view(buffer_.data() + begin_, scanned + 1 - begin_));
            }
            if (end_ - begin_ == buffer_.size())
                return {std::nullopt, {431, "request head too large"}};
            const std::size_t offset = begin_;
            compact();
            scanned -= offset;
            if (!waitUntil(POLLIN, headDeadline_) || fill() <= 0) {
                expired_ = Clock::now() >= headDeadline_;
                return {std::nullopt, {0, {}}};
            }
        }
    }

    bool expired() const { return expired_; }
    // Bytes handed to the library so far.
    std::uint64_t consumed() const { return consumed_; }
    bool closeRequested() const { return closeRequested_; }
    void requestClose() { closeRequested_ = true; }

    bool is_readable() const override { return buffered() > 0 || socketReadable(); }
    bool is_writable() const override
    {
        return waitUntil(POLLOUT, std::min(answerDeadline_, Clock::now() + limits_.writeStall));
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (buffered() == 0) {
            if (!is_readable()) {
                expired_ = remaining().count() <= 0;
                return -1;
            }
            if (size >= buffer_.size()) {
                const ssize_t got = receive(ptr, size);
                consumed_ += std::uint64_t(std::max<ssize_t>(got, 0));
                return got;
            }
            begin_ = end_ = 0;
            if (const ssize_t got = fill(); got <= 0)
                return got;
        }
        const std::size_t taken = std::min(size, buffered());
        std::memcpy(ptr, buffer_.data() + begin_, taken);
        begin_ += taken;
        consumed_ += taken;
        return ssize_t(taken);
    }

    // Writes what the socket takes now (the library writes the rest in further calls), so
    // that the deadlines are looked at between parts: one blocking send of a whole answer
    // lasted as long as the client took to read it.
    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t sent = ::send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                return sent;
            if (errno != EINTR && !is_writable())
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { peerOf(fd_, ip, port); }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressOf(address, ip, port);
    }

    socket_t socket() const override { return fd_; }

private:
    void startRequest()
    {
        const auto now = Clock::now();
        deadline_ = now + limits_.requestDeadline;
        headDeadline_ = std::min(deadline_, now + limits_.headDeadline);
        answerDeadline_ = now + limits_.exchangeDeadline;
    }

    std::size_t buffered() const { return end_ - begin_; }
    bool socketReadable() const { return waitUntil(POLLIN, deadline_); }

    // Waits until the socket is ready for `events`: false at `end`, or as soon as the server
    // stops (so a stop does not wait for slow clients).
    bool waitUntil(short events, Clock::time_point end) const
    {
        while (server_.isRunning()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0)
                return false;
            if (waitFor(fd_, events, std::min(left, stopCheck)))
                return true;
        }
        return false;
    }

    std::chrono::milliseconds remaining() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    }

    ssize_t receive(char *ptr, std::size_t size)
    {
        for (;;) {
            const ssize_t got = ::recv(fd_, ptr, size, 0);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    // Appends what the socket has (it is readable) to the buffer.
    ssize_t fill()
    {
        if (buffered() == 0)
            begin_ = end_ = 0;
        const ssize_t got = receive(buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0)
            end_ += std::size_t(got);
        return got;
    }

    void compact()
    {
        std::memmove(buffer_.data(), buffer_.data() + begin_, buffered());
        end_ -= begin_;
        begin_ = 0;
    }

    int fd_;
    const ConnectionLimits &limits_;
    const GuardedHttpServer &server_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;
    Clock::time_point deadline_ = Clock::now();
    Clock::time_point headDeadline_ = Clock::now();
    Clock::time_point answerDeadline_ = Clock::now() + limits_.exchangeDeadline;
    bool expired_ = false;
    bool closeRequested_ = false;
};

const char *reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

// An answer written before the library has parsed anything; the connection closes after it.
std::string refusalText(int status, const std::string &message, int retryAfterSeconds = 0)
{
    const std::string body = Json{{"error", message}}.dump();
    std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status) + "\r\n"
                         + "Content-Type: application/json; charset=utf-8\r\n"
                         + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    if (retryAfterSeconds > 0)
        answer += "Retry-After: " + std::to_string(retryAfterSeconds) + "\r\n";
    return answer + "\r\n" + body;
}

void sendRefusal(httplib::Stream &stream, int status, const std::string &message)
{
    const std::string answer = refusalText(status, message);
    for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t wrote = stream.write(answer.data() + sent, answer.size() - sent);
        if (wrote <= 0)
            return;
        sent += std::size_t(wrote);
    }
}

// Closing a socket with unread bytes makes the kernel reset the connection, and a client
// may then lose the answer it was sent. After refusing a body unread, the sending side is
// closed first and a bounded amount of what still arrives is read and dropped: enough for
// a client that sent a push somewhat over the limit to read its 413 (the app then sends
// halves).
void drainBeforeClose(int fd)
{
    constexpr std::size_t drainLimit = 8 * 1024 * 1024;
    constexpr std::chrono::milliseconds drainTime{2'000};
    ::shutdown(fd, SHUT_WR);
    const auto end = Clock::now() + drainTime;
    char sink[16 * 1024];
    for (std::size_t drained = 0; drained < drainLimit;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !waitFor(fd, POLLIN, left))
            return;
        const ssize_t got = ::recv(fd, sink, sizeof sink, 0);
        if (got <= 0)
            return;
        drained += std::size_t(got);
    }
}

// Refuses a connection on the accepting thread: the answer is written only if the socket
// takes it at once (the thread never waits for a client), then the connection is closed.
void refuseAtOnce(int fd, int status, const std::string &message, int retryAfterSeconds)
{
    const std::string answer = refusalText(status, message, retryAfterSeconds);
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// The connection the calling worker thread serves.
thread_local Connection *servedConnection = nullptr;

} // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits, std::string trustedProxy)
    : limits_(limits), trustedProxy_(std::move(trustedProxy))
{
    // What the answers' Keep-Alive header announces.
    set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.keepAliveIdle).count()));
    set_keep_alive_max_count(std::size_t(std::max(limits_.requestsPerConnection, 1)));
}

int GuardedHttpServer::bindWithBacklog(const std::string &host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // listen() again on a listening socket only changes its queue length.
    if (bound > 0 && ::listen(svr_sock_, SOMAXCONN) != 0)
        return -1;
    // Running from here on, not from run(): a halt() that comes before the serving thread
    // gets to run() must not be lost (a server stopped at once after starting waited for
    // ever).
    running_ = bound > 0;
    return bound;
}

void GuardedHttpServer::closeAfterAnswer()
{
    if (servedConnection)
        servedConnection->requestClose();
}

bool GuardedHttpServer::admit(const std::string &client)
{
    if (client == trustedProxy_)
        return true;
    std::lock_guard lock(clientsMutex_);
    int &open = openByClient_[client];
    if (open >= limits_.connectionsPerClient)
        return false;
    ++open;
    return true;
}

void GuardedHttpServer::release(const std::string &client)
{
    if (client == trustedProxy_)
        return;
    std::lock_guard lock(clientsMutex_);
    if (const auto found = openByClient_.find(client); found != openByClient_.end() && --found->second <= 0)
        openByClient_.erase(found);
}

void GuardedHttpServer::run()
{
    httplib::ThreadPool workers(std::size_t(std::max(limits_.workers, 1)));
    while (running_) {
        if (!waitFor(svr_sock_, POLLIN, stopCheck))
            continue;
        const int sock = ::accept4(svr_sock_, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock < 0) {
            // Out of descriptors, or the client left already: a moment for others to close.
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(stopCheck);
            continue;
        }
        const int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string peer;
        int port = 0;
        peerOf(sock, peer, port);
        // The trusted proxy by its own address: clientKey counts an IPv6 one by its /64.
        const std::string client = peer == trustedProxy_ ? peer : clientKey(peer);
        if (!admit(client)) {
            refuseAtOnce(sock, 429, "too many connections from this address", 1);
            continue;
        }
        workers.enqueue([this, sock, client] {
            serve(sock);
            release(client);
        });
    }
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    workers.shutdown();
}

void GuardedHttpServer::halt()
{
    running_ = false;
}

void GuardedHttpServer::serve(socket_t sock)
{
    Connection connection(sock, limits_, *this);
    servedConnection = &connection;
    for (int count = limits_.requestsPerConnection; count > 0 && connection.awaitRequest(); --count) {
        const HeadCheck head = connection.readHead();
        if (!head.head) {
            if (head.refusal.status != 0) {
                sendRefusal(connection, head.refusal.status, head.refusal.message);
                connection.requestClose();
            }
            break;
        }
        const std::uint64_t requestEnd = connection.consumed() + head.head->size();
        bool closedByClient = false;
        bool parsed = false;
        // The library calls this once it has parsed the head. A request without a length
        // has no body; the library would otherwise read a DELETE's body until the
        // connection closes.
        const bool served = process_request(connection, count == 1, closedByClient, [&parsed](httplib::Request &req) {
            parsed = true;
            if (!req.has_header("Content-Length"))
                req.set_header("Content-Length", "0");
            // Range is not served: the library would repeat the whole answer once per range
            // asked for (a few kilobytes of "0-,0-,…" made an answer of gigabytes) and label
            // a part as the whole. The whole answer is always right.
            req.ranges.clear();
        });
        // A request cut off at its deadline, whose head the library refused (a header line
        // too long for it, a malformed Range) or whose body was refused or skipped unread,
        // leaves the stream somewhere inside that request: nothing after it can be read as a
        // request.
        if (!parsed || connection.consumed() != requestEnd)
            connection.requestClose();
        if (!served || closedByClient || connection.expired() || connection.closeRequested())
            break;
    }
    servedConnection = nullptr;
    if (connection.closeRequested())
        drainBeforeClose(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace mnemara::server
