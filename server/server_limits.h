#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mnemara::server {

// How long clients may take, and how many are served at once.
struct ConnectionLimits {
    // A whole request (request line, headers and body) must arrive within this time of its
    // first byte, however slowly it trickles in; then the connection is closed.
    std::chrono::milliseconds requestDeadline{30'000};
    // Its head (request line and headers, at most 16 KiB) within this time: a client that
    // starts a request and stalls holds its worker no longer.
    std::chrono::milliseconds headDeadline{10'000};
    // An idle kept-alive connection is closed after this long without a new request.
    std::chrono::milliseconds keepAliveIdle{2'000};
    // A client that does not take the answer's bytes for this long is dropped.
    std::chrono::milliseconds writeStall{10'000};
    // The answer must have gone out within this time of the request's first byte, however
    // slowly the client takes it (the app gives up on an answer after 45 s).
    std::chrono::milliseconds exchangeDeadline{60'000};
    int requestsPerConnection = 100;
    // Connections served at once; more wait for a free worker.
    int workers = 64;
    // Connections open at once from one client address (an IPv6 client by its /64), so that
    // one client cannot hold the workers; the trusted proxy, through which every client
    // comes, is exempt. Beyond it a connection is answered 429 and closed.
    int connectionsPerClient = 16;
};

// One-time codes. A code has six digits and dies after five wrong tries, so the number of
// guesses at an account is bounded by the codes mailed to it: few an hour, few a day, and
// after the first few of a day each next one waits twice as long as the one before. A client
// (its address; an IPv6 client by its /64) may ask for few codes and send few wrong ones an
// hour; everybody together may have only so many codes mailed an hour. The limits on mailing
// never hold back the check of a code already mailed, so a flood of wrong guesses from many
// addresses locks nobody out. Each answers 429 with Retry-After.
struct SignInLimits {
    int codeRequestsPerPeer = 10;   // an hour
    int wrongCodesPerPeer = 10;     // an hour
    int codeRequestsOverall = 1000; // codes mailed an hour
    int codesPerAccountHour = 5;
    int codesPerAccountDay = 10;
    int codesBeforeBackOff = 3;     // a day; the next waits a minute, then two, four, ...
};

// The largest answer built from stored content (a push's results, a page of pull): once an
// answer holds this much, the rest waits for the next request.
inline constexpr std::size_t maxAnswerBytes = 16 * 1024 * 1024;

// What one account may send. Beyond these a push of too many operations answers 413 (the
// app then sends halves), a review or sign-in with a longer id 400, and a push operation
// is rejected on its own.
struct ContentLimits {
    int operationsPerPush = 1000;  // the app sends at most 500
    int idLength = 128;            // operation, entity, card and device ids
    int dependenciesPerOperation = 100;
    int cardBytes = 256 * 1024;          // a card's fields and tags as JSON text
    int deckDescriptionLength = 10'000;  // code points; a deck's name has its own rule
    std::optional<int> cardsPerUser;     // none: no quota (--card-quota)
    int decksPerUser = 10'000;           // --deck-quota
    // The texts of an account's decks and cards together, in bytes (--content-quota-mb).
    std::int64_t contentBytesPerUser = 1'024LL * 1024 * 1024;
};

// Speech jobs: several run at once, users take turns, and each job (every voice it tries
// together) ends by its deadline.
struct SpeechLimits {
    int workers = 2;
    std::chrono::milliseconds jobDeadline{30'000};
    int maxTextLength = 2'000;  // code points spoken; a longer card answers 413
};

} // namespace mnemara::server
