#pragma once

namespace mnemara {

// `mnemara --check-screens`: compiles every QML file of the application's screens and
// reports each that does not compile (a QML module or plugin missing from the machine, an
// import that does not resolve) on standard error. The number of files that failed; 0
// when all compiled. Needs a QGuiApplication; opens no window and no database.
int checkScreens();

} // namespace mnemara
