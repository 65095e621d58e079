/*
 * Works out which network address a request counts under. clientAddress picks the peer or the
 * address a trusted proxy reported, canonicalIpAddress gives addresses one spelling so that they
 * can be compared as text, and clientKey reduces an address to the key that limits count under.
 */
#include "client_address.h"

#include <httplib.h>

#include <QString>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace mnemara::server {

std::string canonicalIpAddress(const std::string &text)
{
    unsigned char binary[sizeof(in6_addr)];
    char canonical[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6})
        if (::inet_pton(family, text.c_str(), binary) == 1 && ::inet_ntop(family, binary, canonical, sizeof canonical))
            return canonical;
    return {};
}

std::string clientAddress(const httplib::Request &req, const std::string &trustedProxy)
{
    if (trustedProxy.empty() || canonicalIpAddress(req.remote_addr) != trustedProxy)
        return req.remote_addr;
    const std::size_t headers = req.get_header_value_count("X-Forwarded-For");
    const std::string forwarded = headers > 0 ? req.get_header_value("X-Forwarded-For", headers - 1) : std::string();
    // Only the part after the last comma counts; without a comma find_last_of gives npos, and npos
    // + 1 is 0, so the whole text is taken.
    const std::string last = forwarded.substr(forwarded.find_last_of(',') + 1);
    const std::string client = canonicalIpAddress(QString::fromStdString(last).trimmed().toStdString());
    return client.empty() ? req.remote_addr : client;
}

std::string clientKey(const std::string &address)
{
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    static constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN] = {};
    if (std::memcmp(v6.s6_addr, mappedPrefix, sizeof mappedPrefix) == 0) {
        ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
        return text;
    }
    // Clearing bytes 8 to 15 keeps the first 64 bits, so addresses of one network share a key.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

} // namespace mnemara::server
