#pragma once

// A thin owner of one SQLite connection. Every statement is prepared and every value bound,
// so no outside text ever becomes part of SQL.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class EDatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TStatement
{
public:
    TStatement(sqlite3 *db, std::string_view sql);
    ~TStatement();
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    TStatement &Bind(int index, std::int64_t value);
    TStatement &Bind(int index, std::string_view text);
    TStatement &BindBlob(int index, std::string_view bytes);
    TStatement &BindNull(int index);

    // Advances to the next row; false when there is none left.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3 *FDb;
    sqlite3_stmt *FStmt = nullptr;
};

class TDatabase
{
public:
    explicit TDatabase(const std::string &fileName);
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    TStatement Prepare(std::string_view sql) { return TStatement(FDb, sql); }
    void Exec(const char *sql);
    std::int64_t LastInsertId() const;
    int Changes() const;

    // Convenience for single-value queries.
    std::optional<std::int64_t> QueryInt(std::string_view sql, const std::vector<std::string> &args = {});
    std::optional<std::string> QueryText(std::string_view sql, const std::vector<std::string> &args = {});

    std::string Setting(const std::string &key, const std::string &fallback = {});
    void SetSetting(const std::string &key, const std::string &value);

private:
    sqlite3 *FDb = nullptr;
};

// Commits on Commit(), rolls back when left without it (an exception on the way).
class TTransaction
{
public:
    explicit TTransaction(TDatabase &db);
    ~TTransaction();
    void Commit();

private:
    TDatabase &FDb;
    bool FDone = false;
};
