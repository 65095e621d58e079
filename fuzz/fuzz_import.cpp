// A deck as a chatbot wrote it: the JSON is cut out of the surrounding text and read.
#include "domain/json_import.h"
#include "fuzz_input.h"

using namespace mnemara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::text(data, size);
    const auto cutOut = extractJsonObject(input);
    if (cutOut)
        fuzz::require(input.contains(*cutOut), "the cut-out JSON is not part of the text");
    parseImportJson(input);
    return 0;
}
