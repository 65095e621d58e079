#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mnemara::server {

// The longest request head (request line and header lines) read; a longer one answers 431.
inline constexpr std::size_t maxRequestHeadBytes = 16 * 1024;

// What the framing of one request says, read strictly from its head before the HTTP library
// sees it. The library is lenient where a proxy in front may be strict or the other way
// round (it skips header lines it cannot read, reads "+2" or "2abc" as 2, never reads a
// GET's body, reads a POST without a length until the connection closes), and each such
// disagreement lets one request's body be taken for the next request.
struct RequestHead {
    std::string method;
    std::optional<std::uint64_t> contentLength;  // none: no body
    std::size_t headBytes = 0;                   // through the empty line

    // The bytes of the whole request, head and body.
    std::uint64_t size() const { return headBytes + contentLength.value_or(0); }
};

// Why a request is refused unread: its status and the {"error"} text.
struct HeadRefusal {
    int status;
    std::string message;
};

// A Content-Length value: one to 18 digits, nothing else; none otherwise.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

// The part of the check that reads only the method and the Content-Length (none: absent):
// a method outside the seven (405), a body where none is read, or a body without a length
// (411). For requests the library reads on its own (over TLS) as well.
std::optional<HeadRefusal> refuseBody(std::string_view method, std::optional<std::uint64_t> contentLength);

// `head` is the request line and header lines, each ending with CRLF, and the empty line.
// Refused: a line ending without CR, a CR or NUL inside a line, a request line that is not
// "METHOD TARGET HTTP/1.1" (or 1.0) with a target of printable ASCII and no fragment, a
// header line folded or with a name that is not a token (such as a space before the colon),
// Transfer-Encoding (411), more than one or a malformed Content-Length, and what refuseBody
// refuses.
struct HeadCheck {
    std::optional<RequestHead> head;
    HeadRefusal refusal{0, {}};  // when there is no head
};
HeadCheck checkRequestHead(std::string_view head);

} // namespace mnemara::server
