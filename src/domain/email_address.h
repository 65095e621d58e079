#pragma once

#include <QString>

#include <optional>

namespace mnemara {

// An e-mail address as the account server keys accounts by it: trimmed and lower-cased.
// None when it does not look like an address: one "@", a domain with a dot and no empty
// label, at most 254 characters, and no control, format, separator, private or unassigned
// character (none belongs in an address, and each would reach terminals and logs raw).
// The app checks an address with the same rule before it asks for a code.
std::optional<QString> normalizeEmail(const QString &text);

} // namespace mnemara
