/*
 * Wraps the SQLite C API. TDatabase owns one connection in serialized mode with WAL and foreign
 * keys enabled. TStatement owns one prepared statement whose bind calls chain and whose Step walks
 * the rows. TTransaction brackets work between BEGIN IMMEDIATE and COMMIT, rolling back from its
 * destructor unless Commit succeeded. Failures to open, prepare, step or exec are thrown as
 * EDatabaseError carrying SQLite's message.
 */
#include "Database.h"

#include <sqlite3.h>

TStatement::TStatement(sqlite3 *db, std::string_view sql) : FDb(db)
{
    // Only the first statement in sql is compiled, because the tail pointer is not kept.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK)
        throw EDatabaseError(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
}

TStatement::~TStatement()
{
    sqlite3_finalize(FStmt);
}

TStatement &TStatement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(FStmt, index, value);
    return *this;
}

TStatement &TStatement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may go out of scope once Bind
    // returns; indices start at 1.
    sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

TStatement &TStatement::BindBlob(int index, std::string_view bytes)
{
    sqlite3_bind_blob(FStmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

TStatement &TStatement::BindNull(int index)
{
    sqlite3_bind_null(FStmt, index);
    return *this;
}

bool TStatement::Step()
{
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than ROW and DONE throws, including SQLITE_BUSY once the busy timeout
    // expires, and constraint failures.
    throw EDatabaseError(std::string("SQL step failed: ") + sqlite3_errmsg(FDb));
}

void TStatement::Run()
{
    while (Step()) {
    }
}

std::int64_t TStatement::Int(int column) const
{
    // Columns are 0-based, unlike the 1-based Bind indices.
    return sqlite3_column_int64(FStmt, column);
}

std::string TStatement::Text(int column) const
{
    // Blobs and texts both come back as their bytes.
    const void *data = sqlite3_column_blob(FStmt, column);
    // The size is read after the pointer, as SQLite requires for this pair. A NULL or empty value
    // yields a null pointer and so an empty string; IsNull tells the two apart.
    int size = sqlite3_column_bytes(FStmt, column);
    return data ? std::string(static_cast<const char *>(data), static_cast<size_t>(size)) : std::string();
}

bool TStatement::IsNull(int column) const
{
    return sqlite3_column_type(FStmt, column) == SQLITE_NULL;
}

TDatabase::TDatabase(const std::string &fileName)
{
    if (sqlite3_open_v2(fileName.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // The handle can be set even when opening fails, so its message is read before closing it;
        // a null handle means allocation failed.
        std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        throw EDatabaseError("cannot open database " + fileName + ": " + message);
    }
    // The control commands write into the same file while the server runs.
    sqlite3_busy_timeout(FDb, 10000);
    Exec("PRAGMA journal_mode=WAL");
    // foreign_keys is a per-connection setting, so it must be set on every open.
    Exec("PRAGMA foreign_keys=ON");
}

TDatabase::~TDatabase()
{
    sqlite3_close(FDb);
}

void TDatabase::Exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it; error can be null.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw EDatabaseError("SQL failed: " + message);
    }
}

std::int64_t TDatabase::LastInsertId() const
{
    // The value is per connection, so it must be read before any other insert runs on the shared
    // connection.
    return sqlite3_last_insert_rowid(FDb);
}

int TDatabase::Changes() const
{
    return sqlite3_changes(FDb);
}

std::optional<std::int64_t> TDatabase::QueryInt(std::string_view sql, const std::vector<std::string> &args)
{
    // Each arg binds as text in order, so {key} fills ?1. No row, or a NULL first column, gives
    // nullopt; any rows after the first are ignored.
    TStatement st = Prepare(sql);
    for (size_t i = 0; i < args.size(); ++i)
        st.Bind(static_cast<int>(i + 1), std::string_view(args[i]));
    if (!st.Step() || st.IsNull(0))
        return std::nullopt;
    return st.Int(0);
}

std::optional<std::string> TDatabase::QueryText(std::string_view sql, const std::vector<std::string> &args)
{
    TStatement st = Prepare(sql);
    for (size_t i = 0; i < args.size(); ++i)
        st.Bind(static_cast<int>(i + 1), std::string_view(args[i]));
    if (!st.Step() || st.IsNull(0))
        return std::nullopt;
    return st.Text(0);
}

std::string TDatabase::Setting(const std::string &key, const std::string &fallback)
{
    return QueryText("SELECT value FROM settings WHERE key = ?", {key}).value_or(fallback);
}

void TDatabase::SetSetting(const std::string &key, const std::string &value)
{
    // ON CONFLICT(key) needs a unique constraint on settings.key; for an existing key, only the
    // value is overwritten.
    Prepare("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .Bind(1, std::string_view(key))
        .Bind(2, std::string_view(value))
        .Run();
}

TTransaction::TTransaction(TDatabase &db) : FDb(db)
{
    // IMMEDIATE takes the write lock at BEGIN, so a competing writer is waited on here instead of
    // failing partway through the transaction.
    FDb.Exec("BEGIN IMMEDIATE");
}

TTransaction::~TTransaction()
{
    if (!FDone) {
        try {
            // Errors are swallowed because a throw from a destructor during stack unwinding would
            // terminate the program.
            FDb.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void TTransaction::Commit()
{
    FDb.Exec("COMMIT");
    // Set only after COMMIT succeeds, so a failed COMMIT still leads the destructor to attempt a
    // ROLLBACK.
    FDone = true;
}
