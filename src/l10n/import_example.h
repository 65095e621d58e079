#pragma once

#include <QString>

namespace mnemara {

// The example deck document the chatbot prompt shows (in either language: it is the
// format, not a text to translate), and which the screen tour imports.
QString importExampleDocument();

} // namespace mnemara
