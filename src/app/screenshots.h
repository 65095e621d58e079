#pragma once

#include <QString>

namespace mnemara {

// Renders the main screens of a seeded demo account into PNG files named
// <screen>-<width>x<height>-<light|dark>-<en|ru>.png, at 1280×800 and 480×800, light and
// dark, English and Russian. Nothing of the user's own data, keychain or preferences is
// touched: the demo lives in a temporary folder and in memory. Returns the exit code.
int renderScreenshots(const QString &folder);

} // namespace mnemara
