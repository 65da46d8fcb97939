/*
 * Wraps SQLite so that failures surface as DbError and handles are released by destructors.
 * Database owns the connection and hands out Statements, which are bound, stepped and read by
 * column. Transaction brackets a group of writes and rolls back unless Commit succeeded. Open must
 * succeed before Prepare or Exec, which throw otherwise.
 */
#include "server/Database.h"

#include "server/Log.h"

namespace bbserver {

namespace {
// Call it straight after the failing call, since sqlite3_errmsg describes the connection's latest
// one.
[[noreturn]] void Fail(sqlite3* db, const char* what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        Fail(db, "prepare");
}

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    // Leaves one owner, so the handle isn't finalized twice.
    other.stmt_ = nullptr;
}

Statement& Statement::Bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before Step.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::BindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

bool Statement::Step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(db_, "step");
}

void Statement::Run()
{
    while (Step()) {
    }
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const
{
    // The text is fetched before its size because fetching may convert the value. NULL reads as an
    // empty string; IsNull tells them apart.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::~Database() { Close(); }

bool Database::Open(const std::string& path, std::string* error)
{
    Close();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // SQLite usually gives back a handle even when opening fails. It needs closing, but only
        // after its message has been read.
        Close();
        return false;
    }
    // Waits up to five seconds for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=NORMAL");
    } catch (const DbError& e) {
        if (error)
            *error = e.what();
        Close();
        return false;
    }
    return true;
}

void Database::Close()
{
    if (db_) {
        // With statements still open, the v2 close puts off the release until they are finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Statement Database::Prepare(std::string_view sql)
{
    if (!db_)
        throw DbError("database not open");
    return Statement(db_, sql);
}

void Database::Exec(const char* sql)
{
    if (!db_)
        throw DbError("database not open");
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "exec failed";
        sqlite3_free(message);
        throw DbError(text);
    }
}

int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }

// IMMEDIATE takes the write lock now rather than at the first write.
Transaction::Transaction(Database& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    if (!done_) {
        try {
            // A throw must not leave the destructor, so a failed rollback is only logged.
            db_.Exec("ROLLBACK");
        } catch (const DbError& e) {
            log::Error(std::string("rollback failed: ") + e.what());
        }
    }
}

void Transaction::Commit()
{
    db_.Exec("COMMIT");
    // Reached only if COMMIT didn't throw; otherwise the destructor rolls back.
    done_ = true;
}

}  // namespace bbserver
