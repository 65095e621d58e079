/*
 * Checks the head of one HTTP request and extracts its method and body length, or gives the status
 * and text to refuse it with. The head is walked line by line: the first must be a request line,
 * the others headers, of which only the two that frame a body are looked at by name. The method
 * and length are then judged together by refuseBody, which needs no head text and so can be called
 * separately.
 */
#include "request_head.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace mnemara::server {

namespace {

bool isTokenChar(char c)
{
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    // The character functions are undefined for negative values, which a plain char may hold.
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 || punctuation.find(c) != std::string_view::npos;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

HeadCheck refuse(int status, std::string message)
{
    return {std::nullopt, {status, std::move(message)}};
}

bool validRequestLine(std::string_view line, std::string &method)
{
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    // Refuses a line with no space, a single one, or two adjacent ones with nothing between them,
    // which would be an empty target.
    if (firstSpace == std::string_view::npos || lastSpace <= firstSpace + 1)
        return false;
    const std::string_view verb = line.substr(0, firstSpace);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4.
    // Any further space falls inside the target and is refused below.
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    // No fragment either: the library drops it, so it would serve another path than the one sent.
    const bool targetPrintable = std::all_of(target.begin(), target.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7f && c != '#';
    });
    if (!isToken(verb) || !targetPrintable || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return false;
    method = verb;
    return true;
}

} // namespace

std::optional<std::uint64_t> parseContentLength(std::string_view value)
{
    // Up to 18 digits cannot overflow; any real length is far shorter.
    if (value.empty() || value.size() > 18
        || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Cannot throw, since only digits are left and their number is bounded.
    return std::stoull(std::string(value));
}

std::optional<HeadRefusal> refuseBody(std::string_view method, std::optional<std::uint64_t> contentLength)
{
    // The library reads a body for the second group only; any other method (TRACE, CONNECT)
    // would leave its body to be read as the next request.
    static constexpr std::array<std::string_view, 4> bodiless{"GET", "HEAD", "DELETE", "OPTIONS"};
    static constexpr std::array<std::string_view, 3> needLength{"POST", "PUT", "PATCH"};
    const auto isOneOf = [&](const auto &methods) {
        return std::find(methods.begin(), methods.end(), method) != methods.end();
    };
    if (!isOneOf(bodiless) && !isOneOf(needLength))
        return HeadRefusal{405, "method not allowed"};
    // An explicit length of 0 passes here, as it announces no body.
    if (isOneOf(bodiless) && contentLength.value_or(0) > 0)
        return HeadRefusal{400, "a " + std::string(method) + " request has no body"};
    // Only an absent length is refused; a POST with "Content-Length: 0" is accepted.
    if (isOneOf(needLength) && !contentLength)
        return HeadRefusal{411, "a request body needs a Content-Length"};
    return std::nullopt;
}

HeadCheck checkRequestHead(std::string_view head)
{
    // This ending also guarantees that every search for a line end in the loop succeeds, and that
    // the loop meets an empty line at the latest there.
    if (head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n")
        return refuse(400, "malformed request head");

    RequestHead request;
    request.headBytes = head.size();
    int lengths = 0;
    std::size_t lineStart = 0;
    for (bool first = true;; first = false) {
        const std::size_t end = head.find("\r\n", lineStart);
        const std::string_view line = head.substr(lineStart, end - lineStart);
        lineStart = end + 2;
        // The line was cut at the first CRLF, so a CR or LF still in it stands alone. The explicit
        // size of 3 keeps the NUL in the set, where a plain literal would end before it.
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            return refuse(400, "malformed request head");
        if (first) {
            if (!validRequestLine(line, request.method))
                return refuse(400, "malformed request line");
            continue;
        }
        if (line.empty())
            break;
        const auto colon = line.find(':');
        // The token check also refuses an empty name and a folded line, whose leading space or tab
        // would be part of the name.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return refuse(400, "malformed header line");
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Transfer-Encoding"))
            return refuse(411, "a request body needs a Content-Length");
        if (!equalsIgnoringCase(name, "Content-Length"))
            continue;
        // A second one is refused even when both values agree.
        if (++lengths > 1)
            return refuse(400, "more than one Content-Length");
        request.contentLength = parseContentLength(value);
        if (!request.contentLength)
            return refuse(400, "malformed Content-Length");
    }

    if (const auto refusal = refuseBody(request.method, request.contentLength))
        return {std::nullopt, *refusal};
    // Must come after refuseBody, which would answer 411 to a POST whose length of 0 had already
    // been turned into none. An absent length does not compare equal to 0 and stays absent.
    if (request.contentLength == 0u)
        request.contentLength.reset();
    return {std::move(request), {}};
}

} // namespace mnemara::server
