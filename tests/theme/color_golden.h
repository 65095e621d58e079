/*
 * Loads a JSON file of expected colours and converts between its "#RRGGBB" texts and opaque ARGB
 * values, so that tests can compare colours as text and numbers within a tolerance.
 */
#pragma once

#include "json/json.h"
#include "theme/color/hct.h"

#include <QFile>

#include <algorithm>
#include <cmath>

// Readers for the reference colour files in tests/golden.
namespace mnemara::test {

inline Json goldenJson(const char *fileName)
{
    QFile file(QStringLiteral(MNEMARA_GOLDEN_DIR "/") + QString::fromLatin1(fileName));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return Json::parse(file.readAll().toStdString());
}

inline color::Argb argbOf(const Json &hex)
{
    return 0xFF000000u | QString::fromStdString(hex.get<std::string>()).mid(1).toUInt(nullptr, 16);
}

inline QString hexOf(color::Argb argb)
{
    return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// The tolerance is absolute while b is within 1 of zero and relative beyond: against 200, the
// default allows 2e-7.
inline bool close(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

} // namespace mnemara::test
