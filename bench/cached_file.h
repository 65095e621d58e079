#pragma once

#include "db/schema.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>

namespace mnemara::bench {

// The benchmarks' collections are seeded, so each is built once and kept between runs: in
// the folder MNEMARA_BENCH_CACHE names (scripts/bench: the build's bench-cache), else in
// the system's temporary folder. A file's name says what it holds and carries the schema
// version, so a newer schema builds it anew; one whose building was cut short is never
// taken. A benchmark that writes works on a copy. Raise layoutVersion when what a file
// holds changes without a new schema version (the layout, a derived structure).
inline constexpr int layoutVersion = 2;
inline QString cachedFile(const QString &name, const std::function<void(const QString &path)> &build)
{
    const QDir dir(qEnvironmentVariable("MNEMARA_BENCH_CACHE", QDir::temp().filePath(QStringLiteral("mnemara-bench"))));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(QStringLiteral("%1-schema%2-layout%3.sqlite").arg(name).arg(schema::currentVersion).arg(layoutVersion));
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    for (const QString &leftover : {partial, partial + QStringLiteral("-wal"), partial + QStringLiteral("-shm")})
        QFile::remove(leftover);
    std::fprintf(stderr, "building %s (kept for the next runs)\n", qPrintable(path));
    build(partial);
    if (!QFile::rename(partial, path))
        qFatal("could not keep %s", qPrintable(path));
    return path;
}

} // namespace mnemara::bench
