#pragma once

#include <memory>

namespace mnemara {

class AppDataDir;
class Preferences;
class SecureStore;

// The platform services the app starts with. Each is set up on its own; one that cannot
// be set up is reported with one line on standard output and replaced by a stand-in that
// keeps values for this run only, so start-up goes on.
struct PlatformServices {
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<const AppDataDir> appDataDir;
    std::shared_ptr<Preferences> preferences;
};

PlatformServices registerPlatformServices();

} // namespace mnemara
