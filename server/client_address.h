#pragma once

#include <string>

namespace httplib {
struct Request;
}

namespace mnemara::server {

// An IPv4 or IPv6 address in the form the server prints peers in; empty when it is none.
std::string canonicalIpAddress(const std::string &text);

// The client's network address: the peer, or for requests from the trusted proxy (canonical
// form; empty for none) the address it appended last to X-Forwarded-For (earlier entries
// are the client's to forge).
std::string clientAddress(const httplib::Request &req, const std::string &trustedProxy);

// What the limits per client count under: an IPv4 address as it is (also when it comes
// mapped into IPv6), an IPv6 address by its /64 network, which one subscriber usually holds
// whole ("2001:db8:1:2::/64"); anything else as it is.
std::string clientKey(const std::string &address);

} // namespace mnemara::server
