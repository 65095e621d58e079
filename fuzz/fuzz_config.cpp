// The app's configuration resource.
#include "config/app_config.h"
#include "fuzz_input.h"

using namespace mnemara;

// Whatever the bytes hold, even malformed ones, parsing must still yield a valid base URL whose
// path ends in a slash, or the run aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const AppConfig config = AppConfig::fromDocument(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    fuzz::require(config.apiBaseUrl.isValid() && config.apiBaseUrl.path().endsWith(u'/'),
                  "the configuration gave an unusable base URL");
    return 0;
}
