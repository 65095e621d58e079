#pragma once

#include <chrono>
#include <optional>

namespace mnemara::server {

// How long clients may take, and how many are served at once.
struct ConnectionLimits {
    // A whole request (request line, headers and body) must arrive within this time of its
    // first byte, however slowly it trickles in; then the connection is closed.
    std::chrono::milliseconds requestDeadline{30'000};
    // An idle kept-alive connection is closed after this long without a new request.
    std::chrono::milliseconds keepAliveIdle{2'000};
    // A client that does not take the answer's bytes for this long is dropped.
    std::chrono::milliseconds writeStall{10'000};
    int requestsPerConnection = 100;
    // Connections served at once; more wait for a free worker.
    int workers = 64;
    // Connections open at once from one client address (an IPv6 client by its /64), so that
    // one client cannot hold the workers; the trusted proxy, through which every client
    // comes, is exempt. Beyond it a connection is answered 429 and closed.
    int connectionsPerClient = 16;
};

// One-time codes: how many a client (the peer's address) and everybody together may ask
// for, and how many wrong codes they may send, per hour. A code has six digits and dies
// after five wrong tries, so these bound guessing across many addresses too; beyond them
// the answer is 429 with Retry-After.
struct SignInLimits {
    int codeRequestsPerPeer = 10;
    int wrongCodesPerPeer = 10;
    int codeRequestsOverall = 1000;
    int wrongCodesOverall = 1000;
};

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
};

// Speech jobs: several run at once, users take turns, and each job (every voice it tries
// together) ends by its deadline.
struct SpeechLimits {
    int workers = 2;
    std::chrono::milliseconds jobDeadline{30'000};
    int maxTextLength = 2'000;  // code points spoken; a longer card answers 413
};

} // namespace mnemara::server
