/*
 * Walks the screens' QML files in the program's resources and compiles each one on its own,
 * without creating its objects, counting successes and failures.
 */
#include "app/screen_check.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>

namespace mnemara {

int checkScreens()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    int compiled = 0;
    int failed = 0;
    QDirIterator files(QStringLiteral(":/Mnemara/Ui"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The iterator gives ":/Mnemara/Ui/Main.qml"; the prefix makes it the URL
        // "qrc:/Mnemara/Ui/Main.qml".
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path));
        if (component.isError()) {
            ++failed;
            for (const QQmlError &error : component.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        } else {
            ++compiled;
        }
    }
    std::fprintf(stderr, "mnemara: %d screen files compiled, %d failed\n", compiled, failed);
    // No file compiled counts as a failure, so an empty resource folder cannot pass as 0.
    return compiled == 0 ? 1 : failed;
}

} // namespace mnemara
