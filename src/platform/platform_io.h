#pragma once

#include <QString>

namespace mnemara {

// The device name sent at sign-in: the operating system and its version, e.g.
// "windows 10.0.22631" or "debian 12".
QString deviceDescription();

} // namespace mnemara
