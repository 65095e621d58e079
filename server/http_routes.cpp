/*
 * Binds the paths under "/v1/" to calls on the services. installRoutes builds a short-lived Router
 * that registers each pattern with the HTTP server and notes its body limit under the same
 * pattern. A request first meets the pre-routing handler, which can refuse it by its headers
 * alone; then the route's wrapper checks the token where one is needed, runs the handler and turns
 * exceptions into error answers. The error handler last fills in answers that have a status but no
 * body. Handlers keep copies of Services, which holds references, so the services must outlive the
 * HTTP server.
 */
#include "http_routes.h"

#include "admin_service.h"
#include "audio_service.h"
#include "auth_service.h"
#include "client_address.h"
#include "fsrs_fit_service.h"
#include "guarded_http_server.h"
#include "http_error.h"
#include "printable.h"
#include "request_head.h"
#include "review_service.h"
#include "server_options.h"
#include "sync_service.h"

#include <httplib.h>

#include <iostream>
#include <memory>
#include <optional>
#include <regex>

namespace mnemara::server {

namespace {

using httplib::Request;
using httplib::Response;

// With the charset named, cpp-httplib leaves the body uncompressed: it would otherwise
// answer clients that accept "br" (Qt does) with brotli at its slowest quality, which
// costs more than the whole request on a local link.
const char *const jsonType = "application/json; charset=utf-8";

void sendJson(Response &res, const Json &json, int status = 200)
{
    res.status = status;
    res.set_content(json.dump(), jsonType);
}

void sendError(Response &res, int status, const std::string &message)
{
    sendJson(res, Json{{"error", message}}, status);
}

// Bodies of every route but a push fit in this; a profile or a ban reason in the next.
constexpr std::size_t smallBody = 4 * 1024;
constexpr std::size_t mediumBody = 16 * 1024;

// What a request body may hold: no wire format has objects of more than a few dozen
// members, and a push of the largest cards holds far fewer values.
constexpr JsonLimits requestJsonLimits{.membersPerObject = 256, .values = 200'000};

// The request body as a JSON object; an empty body is an empty object.
Json jsonBody(const Request &req)
{
    if (req.body.empty())
        return Json::object();
    // Breaking a limit and breaking the syntax both end in 400, but only the first passes on the
    // reader's own message.
    JsonRead read = readJson(req.body, requestJsonLimits);
    if (!read.value)
        throw badRequest(read.overLimit ? read.error : "malformed JSON");
    // Valid JSON such as [1] or "text" stops here, so the services are handed nothing but objects.
    if (!read.value->is_object())
        throw badRequest("the body must be a JSON object");
    // The result is local, so its value is moved out; a copy would duplicate the whole tree of a
    // large push.
    return std::move(*read.value);
}

QString pathId(const Request &req)
{
    // Group 0 is the whole path and group 1 the first parenthesis, so the route's pattern must
    // contain the id group: "/v1/cards/abc/media" gives "abc". Without a group this would be an
    // empty string.
    return QString::fromStdString(req.matches[1].str());
}

// The wording for statuses that come without a message of their own; one not listed still gets a
// text, so the error body is not left blank.
std::string statusText(int status)
{
    switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request URI too long";
    case 416: return "malformed Range";
    default: return "request failed";
    }
}

// The largest body of each route (method and path pattern); smallBody for any other request.
class BodyLimits {
public:
    void add(std::string method, const std::string &path, std::size_t limit)
    {
        // The expression is compiled once, at registration, and not for each request.
        routes_.push_back({std::move(method), std::regex(path), limit});
    }

    std::size_t of(const Request &req) const
    {
        // regex_match must cover the whole path, so "/v1/me" does not lend its limit to
        // "/v1/me/fsrs". The method counts too: PATCH on "/v1/me" has a larger limit than GET on
        // it.
        for (const Route &route : routes_)
            if (route.method == req.method && std::regex_match(req.path, route.path))
                return route.limit;
        return smallBody;
    }

private:
    struct Route {
        std::string method;
        std::regex path;
        std::size_t limit;
    };
    // Filled only while the routes are installed; afterwards requests read it through a pointer to
    // const, so their threads need no lock.
    std::vector<Route> routes_;
};

// Gone once installRoutes returns. The handlers it registers must therefore capture copies or
// pointers to longer-lived objects, never the Router itself.
class Router {
public:
    Router(httplib::Server &http, Services services) : http_(http), services_(services) {}

    // Unauthenticated route.
    template <typename Work>
    void open(const char *method, const std::string &pattern, Work work, std::size_t bodyLimit = smallBody)
    {
        add(method, pattern, bodyLimit, [work](const Request &req, Response &res) { work(req, res); });
    }

    // Route for a signed-in user: the bearer token is checked before the work runs.
    template <typename Work>
    void user(const char *method, const std::string &pattern, Work work, std::size_t bodyLimit = smallBody)
    {
        // services_.auth is a reference, so this is the address of the service itself and stays
        // valid after the Router and its copy of Services are gone.
        AuthService *auth = &services_.auth;
        add(method, pattern, bodyLimit, [auth, work](const Request &req, Response &res) {
            // Anything thrown here skips the work and is answered by the catch blocks in add. The
            // library has read the body by this time, which is why body sizes are judged earlier,
            // without knowing the caller.
            const User caller = auth->authenticate(req.get_header_value("Authorization"));
            work(caller, req, res);
        });
    }

    // Shared, so that the pre-routing handler keeps the table alive after the Router is gone.
    std::shared_ptr<const BodyLimits> bodyLimits() const { return bodyLimits_; }

private:
    void add(const char *method, const std::string &pattern, std::size_t bodyLimit,
             std::function<void(const Request &, Response &)> work)
    {
        // The limit table and the HTTP server get the same string; if they differed, a route could
        // be matched under one pattern and limited under another.
        const std::string path = "/v1/" + pattern;
        bodyLimits_->add(method, path, bodyLimit);
        // HttpError derives from std::exception, so its catch must come before the general one;
        // after it, a 404 would be answered as a 500.
        auto handler = [work](const Request &req, Response &res) {
            try {
                work(req, res);
            } catch (const HttpError &error) {
                if (error.retryAfterSeconds() > 0)
                    res.set_header("Retry-After", std::to_string(error.retryAfterSeconds()));
                sendError(res, error.status(), error.what());
            } catch (const UnstorableText &error) {
                sendError(res, 400, error.what());
            } catch (const std::exception &error) {
                // The cause goes to the log alone, and the client gets a fixed text.
                std::cerr << "mnemara-server: " << printable(req.method) << ' ' << printable(req.path) << ": "
                          << printable(error.what()) << std::endl;
                sendError(res, 500, "internal error");
            }
        };
        // A std::string, so that the comparisons below look at the characters and not at the
        // pointers. Whatever is not one of the three named verbs is registered as DELETE, so a new
        // verb needs its own branch.
        const std::string verb = method;
        if (verb == "GET")
            http_.Get(path, handler);
        else if (verb == "POST")
            http_.Post(path, handler);
        else if (verb == "PATCH")
            http_.Patch(path, handler);
        else
            http_.Delete(path, handler);
    }

    httplib::Server &http_;
    Services services_;
    std::shared_ptr<BodyLimits> bodyLimits_ = std::make_shared<BodyLimits>();
};

} // namespace

void installRoutes(httplib::Server &http, Services s)
{
    Router route(http, s);
    // One path segment. As it cannot cross a slash, "admin/users/([^/]+)" does not also match
    // "admin/users/x/ban".
    const std::string id = "([^/]+)";

    // Touches no service, so it tells only that the HTTP layer answers.
    route.open("GET", "health", [](const Request &, Response &res) { sendJson(res, Json{{"status", "ok"}}); });

    route.open("POST", "auth/request-code", [s](const Request &req, Response &res) {
        s.auth.requestCode(jsonBody(req), clientAddress(req, s.trustedProxy));
        sendJson(res, Json::object());
    });
    route.open("POST", "auth/verify-code", [s](const Request &req, Response &res) {
        sendJson(res, s.auth.verifyCode(jsonBody(req), clientAddress(req, s.trustedProxy)));
    });
    route.open("POST", "auth/refresh",
               [s](const Request &req, Response &res) { sendJson(res, s.auth.refresh(jsonBody(req))); });
    route.open("POST", "auth/logout", [s](const Request &req, Response &res) {
        s.auth.logout(jsonBody(req));
        // 204 has no body, and the error handler leaves it alone because the library calls that
        // only for statuses from 400 up.
        res.status = 204;
    });

    route.user("GET", "me", [](const User &me, const Request &, Response &res) { sendJson(res, userJson(me)); });
    route.user("PATCH", "me", [s](const User &me, const Request &req, Response &res) {
        // Parsed before the transaction begins, so a malformed body is refused without opening
        // one.
        const Json patch = jsonBody(req);
        const User updated = s.store.userTransaction(me.id, [&](SqlSession &db) {
            // Read again inside the transaction: me dates from the token check, and patching that
            // older copy could undo a change made since. It serves only if the row is not found.
            User user = findUser(db, me.id).value_or(me);
            applyProfilePatch(user, patch);
            updateUser(db, user);
            return user;
        });
        sendJson(res, userJson(updated));
    }, mediumBody);

    route.user("GET", "me/fsrs", [s](const User &me, const Request &, Response &res) { sendJson(res, s.fits.status(me)); });
    route.user("POST", "me/fsrs/optimize",
               [s](const User &me, const Request &, Response &res) { sendJson(res, s.fits.start(me), 202); });

    route.user("GET", "sync/pull", [s](const User &me, const Request &req, Response &res) {
        // A parameter missing from the query arrives as an empty string, so the service cannot
        // tell it from one given empty.
        sendJson(res, s.sync.pull(me, req.get_param_value("cursor"), req.get_param_value("limit"),
                                  req.get_param_value("total")));
    });
    // The one route with the 4 MiB limit. The JSON limits still apply after it: an array of zeros
    // fits about two million values in that size, but more than 200,000 are refused with 400.
    route.user(
        "POST", "sync/push",
        [s](const User &me, const Request &req, Response &res) { sendJson(res, s.sync.push(me, jsonBody(req))); },
        maxRequestBodyBytes);

    route.user("POST", "reviews/submit", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.reviews.submit(me, jsonBody(req)));
    });
    route.user("POST", "reviews/revert", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.reviews.revert(me, jsonBody(req)));
    });
    route.user("GET", "reviews/preview", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.reviews.preview(me, QString::fromStdString(req.get_param_value("card_id"))));
    });
    route.user("GET", "reviews/log", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.reviews.log(me, req.get_param_value("cursor"), req.get_param_value("limit")));
    });

    route.user("GET", "cards/" + id + "/media", [s](const User &me, const Request &req, Response &res) {
        // linkBase is called for each request, so links follow its current value.
        sendJson(res, s.audio.cardMedia(me, pathId(req), s.linkBase()));
    });
    route.user("POST", "cards/" + id + "/tts", [s](const User &me, const Request &req, Response &res) {
        // 202 because the speech is made by a background job; the route below reports on it.
        sendJson(res, s.audio.enqueue(me, pathId(req), jsonBody(req)), 202);
    });
    route.user("GET", "tts/jobs/" + id,
               [s](const User &me, const Request &req, Response &res) { sendJson(res, s.audio.job(me, pathId(req))); });
    // Opened by audio players, which cannot send a bearer token: the link itself is signed.
    route.open("GET", "media/" + id, [s](const Request &req, Response &res) {
        // The query values go on as plain strings for the service to check; an HttpError it throws
        // is still answered as JSON, though a success is not.
        const auto file = s.audio.signedMedia(pathId(req), req.get_param_value("expires"),
                                              req.get_param_value("signature"));
        res.set_content(file.bytes.toStdString(), file.mimeType.toStdString());
    });

    // For this and the other admin routes, user() establishes only who is calling. The role is not
    // looked at here, so the caller must be passed on to the service.
    route.user("GET", "admin/users", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.admin.users(me, req.get_param_value("limit"), req.get_param_value("skip"),
                                    req.get_param_value("search")));
    });
    route.user("GET", "admin/users/" + id,
               [s](const User &me, const Request &req, Response &res) { sendJson(res, s.admin.user(me, pathId(req))); });
    route.user("POST", "admin/users/" + id + "/ban", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.admin.ban(me, pathId(req), jsonBody(req)));
    }, mediumBody);
    route.user("POST", "admin/users/" + id + "/unban",
               [s](const User &me, const Request &req, Response &res) { sendJson(res, s.admin.unban(me, pathId(req))); });
    route.user("POST", "admin/users/" + id + "/role", [s](const User &me, const Request &req, Response &res) {
        sendJson(res, s.admin.setRole(me, pathId(req), jsonBody(req)));
    });
    route.user("DELETE", "admin/users/" + id, [s](const User &me, const Request &req, Response &res) {
        s.admin.deleteUser(me, pathId(req));
        res.status = 204;
    });
    route.user("GET", "admin/audit", [s](const User &me, const Request &req, Response &res) {
        // Limit comes before cursor here, the reverse of reviews.log; both are strings, so
        // swapping them would still compile.
        sendJson(res, s.admin.audit(me, req.get_param_value("limit"), req.get_param_value("cursor")));
    });
    route.user("GET", "admin/stats", [s](const User &me, const Request &, Response &res) { sendJson(res, s.admin.stats(me)); });

    // Runs after the headers, before any of the body is read. Over plain HTTP the head check
    // of GuardedHttpServer has already refused malformed framing and dropped Range; the first
    // four refusals here are for TLS connections, which the library reads on its own.
    http.set_pre_routing_handler([limits = route.bodyLimits()](const Request &req, Response &res) {
        const std::string encoding = req.get_header_value("Content-Encoding");
        // An empty length alone does not tell a missing header from an unreadable one; the
        // has_header test below does.
        const auto length = parseContentLength(req.get_header_value("Content-Length"));
        const auto bodyRefusal = refuseBody(req.method, length);
        // The first condition that holds decides the answer. Repeated Content-Length headers are
        // counted because get_header_value returns just one of them. The size test looks in the
        // table only above 4096 bytes: a 10,000-byte PATCH of "/v1/me" passes under its 16,384,
        // while the same length sent to "auth/logout" gets 413. A body of exactly the limit
        // passes.
        if (req.has_header("Transfer-Encoding"))
            sendError(res, 411, "a request body needs a Content-Length");
        else if (req.get_header_value_count("Content-Length") > 1 || (req.has_header("Content-Length") && !length))
            sendError(res, 400, "malformed Content-Length");
        else if (bodyRefusal)
            sendError(res, bodyRefusal->status, bodyRefusal->message);
        else if (req.ranges.size() > 1)  // see GuardedHttpServer::serve; one range stays for TLS
            sendError(res, 416, "ranges are not served");
        else if (!encoding.empty() && encoding != "identity")
            sendError(res, 415, "request bodies are not compressed");
        else if (length && *length > smallBody && *length > limits->of(req))  // no route takes less
            sendError(res, 413, statusText(413));
        else
            return httplib::Server::HandlerResponse::Unhandled;
        // The refused body may still be on its way; on a connection kept open, its bytes would be
        // taken for the next request.
        res.set_header("Connection", "close");
        GuardedHttpServer::closeAfterAnswer();
        return httplib::Server::HandlerResponse::Handled;
    });

    // Statuses set by the HTTP layer itself (unknown path, oversized body) get a JSON body too.
    // Those refusing a request's head leave the rest of that request unread: the connection
    // closes after them.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request &, Response &res) {
        // The library also calls this for errors that the routes and the pre-routing handler have
        // answered. Those have a body already, which must stay, or its specific message would give
        // way to a general one.
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Handled;
        sendError(res, res.status, statusText(res.status));
        // A route's own 400, say for malformed JSON, has returned above: its body was read in
        // full, so that connection may stay open.
        if (res.status == 400 || res.status == 414 || res.status == 416) {
            res.set_header("Connection", "close");
            GuardedHttpServer::closeAfterAnswer();
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

} // namespace mnemara::server
