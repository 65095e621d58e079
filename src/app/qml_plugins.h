#pragma once

// The application's QML modules, linked statically: include this in the one source file
// of an executable that loads the window (the app, the screen tests, the start-up
// benchmark), so that their types are registered before the first QML is loaded.
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Mnemara_UiPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_StatePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Mnemara_AudioPlugin)
