#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mnemara::server {

// Text from a request as it may be printed to a terminal or a log: bytes outside printable
// ASCII become \xNN, so no escape sequence, bidirectional override or line break that a
// client sent (a request path is decoded from %NN) reaches the operator's screen raw.
inline std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

// printable() of at most the first `limit` bytes, with "..." when cut: a client cannot make
// a log line as long as its request.
inline std::string printableCut(std::string_view text, std::size_t limit = 200)
{
    return text.size() > limit ? printable(text.substr(0, limit)) + "..." : printable(text);
}

} // namespace mnemara::server
