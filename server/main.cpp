// mnemara-server: the account server the app synchronises with.
#include "account_server.h"
#include "copy_database.h"
#include "private_files.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>

using namespace mnemara::server;

namespace {

const char *const copyUsage = "usage: mnemara-server copy-database --from URL --to URL\n";

// mnemara-server copy-database --from URL --to URL: a server's whole data into an empty
// database, with a line of progress now and then.
int copyDatabaseCommand(const QStringList &arguments)
{
    QString from, to;
    // Takes the arguments in pairs; the i + 1 bound keeps a last, unpaired one from reading past
    // the end.
    for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--from"))
            from = arguments[i + 1];
        else if (arguments[i] == QStringLiteral("--to"))
            to = arguments[i + 1];
    }
    // The count catches what the loop skips, such as an unknown option beside the two good ones.
    // "--from A --from B" has four arguments but leaves to empty, so it is refused too.
    if (from.isEmpty() || to.isEmpty() || arguments.size() != 4) {
        std::cerr << copyUsage;
        // 2 means wrong usage, 1 a failure while running; main keeps to the same codes.
        return 2;
    }
    try {
        copyDatabase(from, to, [](const std::string &line) { std::cout << line << std::endl; });
    } catch (const std::exception &error) {
        std::cerr << "mnemara-server: " << error.what() << std::endl;
        return 1;
    }
    std::cout << "mnemara-server: copied" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes first, so that it covers each file created later, by the copy command as well.
    restrictProcessUmask();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Handled before the stop signals are blocked, so Ctrl+C can still end a copy.
    if (!arguments.isEmpty() && arguments.front() == QStringLiteral("copy-database"))
        return copyDatabaseCommand(arguments.mid(1));
    const auto parsed = parseServerOptions(arguments);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        std::cerr << "mnemara-server: " << error->toStdString() << '\n' << serverUsage;
        return 2;
    }

    // Stop signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    // sigwait needs its signals blocked beforehand; otherwise their default action would end the
    // process without server.stop().
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        AccountServer server(std::get<ServerOptions>(parsed));
        server.start();
        std::cout << "mnemara-server: serving " << server.baseUrl().toStdString() << std::endl;
        int received = 0;
        // The main thread sleeps here while other threads serve. A stop signal that came during
        // start-up has stayed pending and is taken at once.
        sigwait(&stopSignals, &received);
        std::cout << "mnemara-server: stopping" << std::endl;
        server.stop();
    } catch (const std::exception &error) {
        std::cerr << "mnemara-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
