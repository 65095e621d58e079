/*
 * Ties one server process together: it builds the store, the services and the HTTP listener from
 * the options, then binds, serves and stops. The constructor sets up Parts and installs the routes
 * but opens no port; start() binds on the caller's thread and hands the serving loop to a listener
 * thread, and stop() ends that loop and joins the thread. Plain HTTP and TLS use different server
 * classes, so start() and stop() choose their calls with a dynamic_cast. The services share one
 * ServerContext, and two of them reach the audio files through callbacks.
 */
#include "account_server.h"

#include "admin_service.h"
#include "audio_service.h"
#include "fsrs_fit_service.h"
#include "auth_service.h"
#include "crypto.h"
#include "guarded_http_server.h"
#include "http_routes.h"
#include "printable.h"
#include "private_files.h"
#include "review_service.h"
#include "server_context.h"
#include "server_store.h"
#include "sync_service.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <httplib.h>

#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mnemara::server {

namespace {

// Development mail: the code goes to the mail log as "email code", or without one to
// standard output. Not both: a service's standard output is its journal, which keeps live
// codes long after they expire and is readable by more than the server's account.
std::function<bool(const QString &, const QString &)> developmentMail(const QString &mailLog)
{
    // Held through a shared_ptr because std::function needs a copyable callable and a mutex cannot
    // be copied; copies of the function share this one lock, so lines from concurrent requests do
    // not mix.
    auto lock = std::make_shared<std::mutex>();
    return [mailLog, lock](const QString &email, const QString &code) {
        const QString line = email + u' ' + code + u'\n';
        std::lock_guard guard(*lock);
        if (mailLog.isEmpty()) {
            std::cout << line.toStdString() << std::flush;
            return true;
        }
        // Opened anew for each code and closed on return. The rights are set between open and
        // write, so a newly created file is already private when its first code goes in.
        QFile file(mailLog);
        // The log holds live codes: private like the data folder.
        if (!file.open(QIODevice::Append | QIODevice::Text)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(line.toUtf8()) < 0
            || !file.flush()) {
            std::cerr << "mnemara-server: cannot append to " << mailLog.toStdString() << std::endl;
            return false;
        }
        return true;
    };
}

// An empty result turns speech off. No option means espeak-ng, an empty option gives the empty
// result without a warning, a name with a slash is a path that must exist, and a bare name is
// looked up in PATH. A program that is not found is reported but does not keep the server from
// starting.
QString speechCommand(const std::optional<QString> &option)
{
    const QString wanted = option.value_or(QStringLiteral("espeak-ng"));
    if (wanted.isEmpty())
        return {};
    const QString found = wanted.contains(u'/') ? (QFile::exists(wanted) ? wanted : QString())
                                                : QStandardPaths::findExecutable(wanted);
    if (found.isEmpty())
        std::cerr << "mnemara-server: speech program " << wanted.toStdString()
                  << " not found; audio requests will answer 503" << std::endl;
    return found;
}

std::unique_ptr<httplib::Server> makeHttpServer(const ServerOptions &options)
{
    if (options.tlsCert.isEmpty())
        return std::make_unique<GuardedHttpServer>(options.connections, options.trustedProxy.toStdString());
    // TLS connections keep the library's own handling: its limits are per read call, so a
    // public deployment terminates TLS at a reverse proxy in front (README).
    auto server = std::make_unique<httplib::SSLServer>(options.tlsCert.toLocal8Bit().constData(),
                                                       options.tlsKey.toLocal8Bit().constData());
    if (!server->is_valid())
        throw std::runtime_error("cannot use the TLS certificate or key");
    // At least one worker is kept. The idle time is cut to whole seconds for httplib: a count of
    // 1500 gives 1, while 500 gives 0 and is raised to 1.
    const auto workers = std::size_t(std::max(options.connections.workers, 1));
    // httplib takes ownership of the queue returned here and deletes it when its listening loop
    // ends, hence the bare new.
    server->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server->set_keep_alive_timeout(std::max<time_t>(1, options.connections.keepAliveIdle.count() / 1000));
    return server;
}

// The store the options name; by default the SQLite file in the data folder.
std::unique_ptr<ServerStore> openStore(const ServerOptions &options)
{
    // Made even when the options name another database, because the media folder defaults to a
    // place inside it and the signing secret is asked for with this path.
    makePrivateFolder(options.dataDir);
    const QString url = options.database.isEmpty()
                            ? QStringLiteral("sqlite:") + QDir(options.dataDir).filePath(QStringLiteral("server.sqlite"))
                            : options.database;
    return openServerStore(url, options.databaseConnections);
}

} // namespace

// Member order matters: members are built from top to bottom and destroyed in reverse. The context
// is built from the store, the services take the context, and sync and admin hold callbacks into
// audio, so each must stay below what it uses.
struct AccountServer::Parts {
    ServerOptions options;
    std::unique_ptr<ServerStore> store;
    ServerContext context;
    AuthService auth;
    AudioService audio;
    FsrsFitService fits;
    SyncService sync;
    ReviewService reviews;
    AdminService admin;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    int port = 0;

    // The initialisers read the member options, since opts has been moved from by then. An empty
    // hooks.now falls back to the system clock in UTC.
    Parts(ServerOptions opts, ServerHooks hooks)
        : options(std::move(opts)),
          store(openStore(options)),
          context{*store, hooks.now ? hooks.now : [] { return QDateTime::currentDateTimeUtc(); },
                  store->signingSecret(options.dataDir)},
          auth(context, {options.adminEmail, developmentMail(options.mailLog), options.signIn, options.content}),
          audio(context, {speechCommand(options.ttsCommand), options.audioQuota,
                          options.mediaDir.isEmpty() ? QDir(options.dataDir).filePath(QStringLiteral("media")) : options.mediaDir,
                          options.speech}),
          fits(context, options.fitsPerDay),
          sync(context, options.content, [this](const QStringList &files) { audio.discardFiles(files); }),
          reviews(context, options.content),
          admin(context, [this](const QStringList &files) { audio.discardFiles(files); }),
          http(makeHttpServer(options))
    {
    }
};

AccountServer::AccountServer(ServerOptions options, ServerHooks hooks)
    : parts_(std::make_unique<Parts>(std::move(options), std::move(hooks)))
{
    auto &http = *parts_->http;
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(maxRequestBodyBytes);
    // The link base is passed as a function because the port is not known yet: with port 0 the
    // system picks one in start(), and a string made here would carry the initial 0.
    installRoutes(http, {*parts_->store, parts_->auth, parts_->sync, parts_->reviews, parts_->audio, parts_->fits,
                         parts_->admin,
                         [this] { return linkBase(); }, parts_->options.trustedProxy.toStdString()});
    if (parts_->options.logRequests) {
        // The path only: media links carry their signature in the query.
        http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::cout << printableCut(req.method, 16) << ' ' << printableCut(req.path) << ' ' << res.status << std::endl;
        });
    }
}

// Destroying a std::thread that is still joinable ends the process, so the listener is joined
// before Parts goes.
AccountServer::~AccountServer()
{
    stop();
}

// Binding happens here and not in the thread, so a port that is taken reaches the caller as an
// exception, and the real port is stored before a request can ask for a link.
int AccountServer::start()
{
    auto &http = *parts_->http;
    const std::string host = parts_->options.host.toStdString();
    const int port = parts_->options.port;
    if (auto *guarded = dynamic_cast<GuardedHttpServer *>(&http))
        parts_->port = guarded->bindWithBacklog(host, port);
    else
        parts_->port = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
    if (parts_->port <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(parts_->options.port));
    if (auto *guarded = dynamic_cast<GuardedHttpServer *>(&http))
        parts_->listener = std::thread([guarded] { guarded->run(); });
    else
        parts_->listener = std::thread([&http] { http.listen_after_bind(); });
    return parts_->port;
}

// Does nothing before start() or on a second call, as the thread is not joinable then; the
// destructor may therefore follow an explicit stop().
void AccountServer::stop()
{
    if (!parts_->listener.joinable())
        return;
    if (auto *guarded = dynamic_cast<GuardedHttpServer *>(parts_->http.get()))
        guarded->halt();
    else
        parts_->http->stop();
    parts_->listener.join();
}

// An IPv6 host gets brackets, ::1 becoming [::1], so that its colons are not read as the start of
// the port. Before start() the port in the result is 0.
QString AccountServer::baseUrl() const
{
    const QString host = parts_->options.host.contains(u':') ? u'[' + parts_->options.host + u']' : parts_->options.host;
    return QStringLiteral("%1://%2:%3/v1/")
        .arg(parts_->options.tlsCert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
        .arg(parts_->port);
}

// The public URL is joined to "v1/" as it stands, so it has to end in a slash already.
QString AccountServer::linkBase() const
{
    return parts_->options.publicUrl.isEmpty() ? baseUrl() : parts_->options.publicUrl + QStringLiteral("v1/");
}

} // namespace mnemara::server
