/*
 * Drives the demo tour and saves a picture of the window at each stop, then turns the outcome into
 * an exit code. render() does the work as a coroutine; renderScreenshots() serves a plain caller
 * by running a local event loop until it ends.
 */
#include "app/screenshots.h"

#include "app/mnemara_app.h"
#include "app/screen_tour.h"

#include <QDir>
#include <QEventLoop>
#include <QQuickWindow>

#include <cstdio>

namespace mnemara {

namespace {

QCoro::Task<int> render(QString folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mnemara: cannot write screenshots to %s\n", qPrintable(folder));
        co_return 1;
    }
    int shots = 0;
    auto touring = ScreenTour::run(ScreenTour::allLooks(), [&](MnemaraApp &root, TourStop stop) -> QCoro::Task<> {
        auto *window = qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
        const QString path = QDir(folder).filePath(stop.screen + u'-' + stop.look.suffix() + QStringLiteral(".png"));
        if (window->grabWindow().save(path))
            ++shots;
        else
            std::fprintf(stderr, "mnemara: cannot write %s\n", qPrintable(path));
        co_return;
    });
    if (!co_await touring)
        co_return 1;
    std::printf("%d screenshots in %s\n", shots, qPrintable(folder));
    co_return 0;
}

} // namespace

int renderScreenshots(const QString &folder)
{
    // Stays 1 when render() throws, so an exception also gives a failing exit code.
    int code = 1;
    bool done = false;
    QEventLoop loop;
    auto running = [&]() -> QCoro::Task<> {
        try {
            auto rendering = render(folder);
            code = co_await rendering;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "mnemara: screenshots failed: %s\n", error.what());
        }
        done = true;
        loop.quit();
    };
    auto task = running();
    // The coroutine may finish without ever suspending; its quit() then came before exec() and had
    // no effect, so entering the loop would wait forever.
    if (!done)
        loop.exec();
    return code;
}

} // namespace mnemara
