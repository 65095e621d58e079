#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mnemara::bench {

// The size a benchmark measures at: "--cards N" among the arguments (taken out of them),
// else `otherwise`.
inline int takeCardsArgument(int &argc, char **argv, int otherwise)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cards") != 0)
            continue;
        const int cards = std::atoi(argv[i + 1]);
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return cards > 0 ? cards : otherwise;
    }
    return otherwise;
}

// One figure of the growth table: appended as "CARDS<tab>NAME<tab>VALUE<tab>UNIT" to the file
// MNEMARA_BENCH_FIGURES names (scripts/bench makes the table from it), when it names one.
// The rows of the table come in the order their figures are first written.
inline void recordFigure(int cards, const QString &name, double value, const char *unit)
{
    const QString path = qEnvironmentVariable("MNEMARA_BENCH_FIGURES");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    // Three significant digits, at least, and no exponent.
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : value >= 1 ? 2 : 3;
    QTextStream(&file) << cards << '\t' << name << '\t' << QString::number(value, 'f', decimals) << '\t' << unit
                       << '\n';
}

} // namespace mnemara::bench
