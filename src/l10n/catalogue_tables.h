#pragma once

#include <array>
#include <cstddef>

namespace mnemara::l10n {

struct Message {
    const char *key;
    const char *text;  // UTF-8
};

inline constexpr std::size_t messageCount = 328;

// Both tables hold the same keys in the same order.
extern const std::array<Message, messageCount> englishMessages;
extern const std::array<Message, messageCount> russianMessages;

} // namespace mnemara::l10n
