#include "guarded_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

// One accepted connection. Reads stop at the current request's deadline.
class Connection : public httplib::Stream {
public:
    Connection(int fd, const ConnectionLimits &limits) : fd_(fd), limits_(limits) {}

    // Waits for the next request's first byte: false when the client stays idle for the
    // keep-alive time, leaves, or the server stops.
    bool awaitRequest(const httplib::Server &server)
    {
        const auto idleEnd = Clock::now() + limits_.keepAliveIdle;
        while (server.is_running()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - Clock::now());
            if (left.count() <= 0)
                return false;
            if (waitFor(fd_, POLLIN, std::min(left, stopCheck))) {
                char probe;
                if (::recv(fd_, &probe, 1, MSG_PEEK) <= 0)
                    return false;
                deadline_ = Clock::now() + limits_.requestDeadline;
                return true;
            }
        }
        return false;
    }

    bool expired() const { return expired_; }
    bool closeRequested() const { return closeRequested_; }
    void requestClose() { closeRequested_ = true; }

    bool is_readable() const override { return remaining().count() > 0 && waitFor(fd_, POLLIN, remaining()); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, limits_.writeStall); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (!is_readable()) {
            expired_ = remaining().count() <= 0;
            return -1;
        }
        for (;;) {
            const ssize_t got = ::recv(fd_, ptr, size, 0);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        for (;;) {
            const ssize_t sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (sent >= 0 || errno != EINTR)
                return sent;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressOf(address, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressOf(address, ip, port);
    }

    socket_t socket() const override { return fd_; }

private:
    std::chrono::milliseconds remaining() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    }

    int fd_;
    const ConnectionLimits &limits_;
    Clock::time_point deadline_ = Clock::now();
    bool expired_ = false;
    bool closeRequested_ = false;
};

// Closing a socket with unread bytes makes the kernel reset the connection, and a client
// may then lose the answer it was sent. After refusing a body unread, the sending side is
// closed first and a bounded amount of what still arrives is read and dropped.
void drainBeforeClose(int fd)
{
    constexpr std::size_t drainLimit = 1024 * 1024;
    constexpr std::chrono::milliseconds drainTime{1'000};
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

// The connection the calling worker thread serves.
thread_local Connection *servedConnection = nullptr;

} // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : limits_(limits)
{
    const auto workers = std::size_t(std::max(limits_.workers, 1));
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

int GuardedHttpServer::bindWithBacklog(const std::string &host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // listen() again on a listening socket only changes its queue length.
    if (bound > 0 && ::listen(svr_sock_, SOMAXCONN) != 0)
        return -1;
    return bound;
}

void GuardedHttpServer::closeAfterAnswer()
{
    if (servedConnection)
        servedConnection->requestClose();
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock)
{
    Connection connection(sock, limits_);
    servedConnection = &connection;
    bool served = true;
    for (int count = limits_.requestsPerConnection; count > 0 && connection.awaitRequest(*this); --count) {
        bool closedByClient = false;
        served = process_request(connection, count == 1, closedByClient, nullptr);
        // A request cut off at its deadline, or whose body was refused unread, leaves the
        // stream somewhere inside that request: nothing after it can be read as a request.
        if (!served || closedByClient || connection.expired() || connection.closeRequested())
            break;
    }
    servedConnection = nullptr;
    if (connection.closeRequested())
        drainBeforeClose(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace mnemara::server
