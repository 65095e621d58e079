/*
 * Wraps SQLite's C API so that failed opens, binds, steps and prepares surface as StoreError. A
 * connection compiles SQL on first request, keeps it in a cache keyed by the text, and hands out a
 * Statement reference it still owns. Callers then bind parameters, step, and read columns of the
 * current row before stepping again. Statements borrow both the database handle and the compiled
 * statement, so neither may outlive its connection.
 */
#include "sqlite/sqlite.h"

#include <sqlite3.h>

namespace mnemara {

StoreError::StoreError(int code, const std::string &message) : std::runtime_error(message), code_(code) {}

namespace {

[[noreturn]] void fail(sqlite3 *db, int code)
{
    // The message comes from the connection's most recent call, so this must run before another
    // call on the same handle replaces it.
    throw StoreError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void check(sqlite3 *db, int code)
{
    if (code != SQLITE_OK)
        fail(db, code);
}

// Before the process's first connection: SQLite counts every allocation under one
// process-wide mutex unless told not to, so connections on different threads (the app's
// worker and its searches; a server and a client in one test process) take turns on it
// at each allocation. Nothing here reads those counts.
void configureOnce()
{
    // A function-local static runs the lambda once even if several threads open their first
    // connections together.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused (harmless) once SQLite is initialised
        return true;
    }();
    (void)configured;
}

} // namespace

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, which is needed because utf8
    // is destroyed on return. The length is in bytes, not characters.
    check(db_, sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, std::int64_t value)
{
    check(db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(db_, sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement &Statement::bind(int index, const std::optional<QString> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bind(int index, const std::optional<double> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    check(db_, sqlite3_bind_null(stmt_, index));
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(db_, code);
}

void Statement::run()
{
    // Stepping to the end completes the statement; rows it does produce are discarded.
    while (step()) {
    }
}

QString Statement::text(int column) const
{
    // The text must be fetched before its size: this call may convert the value to UTF-8, and the
    // byte count then describes that form. An integer 42 reads as "42" with size 2; a NULL gives a
    // null pointer and size 0, hence an empty string.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
}

std::optional<QString> Statement::optionalText(int column) const
{
    // NULL is tested first because integer() would report it as 0, indistinguishable from a stored
    // zero.
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

Statement::Kind Statement::kind(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL: return Kind::null;
    case SQLITE_INTEGER: return Kind::integer;
    case SQLITE_FLOAT: return Kind::real;
    // Blobs land here too and are reported as text.
    default: return Kind::text;
    }
}

double Statement::real(int column) const
{
    return sqlite3_column_double(stmt_, column);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(stmt_);
}

QString Statement::parameterName(int index) const
{
    // SQLite includes the prefix in the name, so a parameter written ":id" comes back as ":id".
    const char *name = sqlite3_bind_parameter_name(stmt_, index);
    return name ? QString::fromUtf8(name) : QString();
}

std::optional<double> Statement::optionalReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::reset()
{
    // The result is ignored because it repeats the error of the last step, which step() has
    // already thrown. Rewinding keeps the bindings, so they are cleared separately; a parameter
    // left unbound next time then reads as NULL instead of the old value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// Owns the compiled statement and finalizes it. Held through a unique_ptr, so references to the
// inner Statement survive a rehash of the cache.
struct SqliteConnection::Cached {
    sqlite3_stmt *stmt = nullptr;
    Statement statement;
    Cached(sqlite3 *db, sqlite3_stmt *s) : stmt(s), statement(db, s) {}
    ~Cached() { sqlite3_finalize(stmt); }
};

SqliteConnection::SqliteConnection(const QString &path)
{
    configureOnce();
    // SQLITE_OPEN_NOMUTEX leaves the connection without a lock of its own, so two threads must not
    // use it at the same time.
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message is copied before the close, and
        // the close happens here because the destructor does not run when a constructor throws.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(code, "cannot open " + path.toStdString() + ": " + message);
    }
    // From here on StoreError carries specific codes: a unique violation is 2067 rather than the
    // plain constraint code 19 (2067 & 0xff).
    sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection()
{
    // Statements must be finalized before the close, which otherwise fails as busy; members are
    // destroyed only after this body ends.
    cache_.clear();
    sqlite3_close(db_);
}

void SqliteConnection::exec(const char *sql)
{
    char *error = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        // SQLite allocated this text, so it is copied first and then released with sqlite3_free.
        const std::string message = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw StoreError(code, message);
    }
}

void SqliteConnection::defineFunction(const char *name, TextFunction function)
{
    // The lambda captures nothing, so it converts to the plain C callback SQLite expects; the
    // function to call travels as user data instead.
    const auto call = [](sqlite3_context *context, int, sqlite3_value **arguments) {
        const auto body = reinterpret_cast<TextFunction>(sqlite3_user_data(context));
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
        const int size = sqlite3_value_bytes(arguments[0]);
        // Nothing may unwind through SQLite's frames: a failure is the statement's error.
        try {
            sqlite3_result_int64(context, body(text ? QString::fromUtf8(text, size) : QString()));
        } catch (const std::exception &error) {
            sqlite3_result_error(context, error.what(), -1);
        } catch (...) {
            sqlite3_result_error(context, "function failed", -1);
        }
    };
    // SQLITE_DETERMINISTIC lets SQLite reuse a result for the same argument, so the function must
    // depend on its text alone.
    const int code = sqlite3_create_function_v2(db_, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                reinterpret_cast<void *>(function), call, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        throw StoreError(code, std::string("cannot define ") + name + ": " + sqlite3_errmsg(db_));
}

std::int64_t SqliteConnection::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t SqliteConnection::changes() const
{
    return sqlite3_changes64(db_);
}

Statement &SqliteConnection::prepare(const std::string &sql)
{
    // The key is the exact text, and entries stay until the connection closes. Varying values
    // belong in bindings, since each distinct text adds another compiled statement.
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt *stmt = nullptr;
        // A compile error throws before the insertion, so failed SQL leaves no cache entry.
        check(db_, sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
        it = cache_.emplace(sql, std::make_unique<Cached>(db_, stmt)).first;
    }
    Statement &statement = it->second->statement;
    statement.reset();
    return statement;
}

} // namespace mnemara
