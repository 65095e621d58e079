// Language tags as decks, the import and the speech requests name them.
#include "domain/languages.h"
#include "fuzz_input.h"

using namespace mnemara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto normalized = normalizeLanguageTag(fuzz::text(data, size));
    if (normalized)
        fuzz::require(normalizeLanguageTag(*normalized) == normalized, "normalizing a normalized tag changed it");
    return 0;
}
