#pragma once
// A thin wrapper of Debian's libsqlite3: a connection and its prepared statements,
// with SQLite's own result codes kept, because what the history does after a
// failure depends on them (a damaged file is moved aside, a full disk waits, a busy
// store is retried). One thread uses a connection at a time; only Interrupt() may
// come from another thread.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

struct SqliteStatus
{
    int code = 0;   // SQLITE_OK, or the extended result code
    QString text;

    bool Ok() const { return code == 0; }
    // The file is no database, or a page of it is damaged.
    bool Damaged() const;
    // No room left on the disk (or the quota).
    bool Full() const;
    bool Interrupted() const;
};

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement();

    bool Valid() const { return m_statement != nullptr; }
    // Binds from 1.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, const QString& text);
    // Copied by SQLite.
    SqliteStatement& BindBlob(int index, std::span<const uint8_t> bytes);

    // True with a row to read; false when done or failed (see Status()).
    bool Step();
    // Runs it to its end; the status.
    SqliteStatus Run();
    void Reset();
    SqliteStatus Status() const;

    int64_t Int(int column) const;
    QString Text(int column) const;
    // Valid until the next Step() or Reset().
    std::span<const uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_code = 0;
};

class SqliteDb
{
public:
    enum class Mode { ReadWriteCreate, ReadWrite };

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    SqliteStatus Open(const QString& path, Mode mode);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    SqliteStatus Exec(const char* sql);
    SqliteStatement Prepare(const char* sql, SqliteStatus* status = nullptr);
    // One integer of a one-row query (a pragma); fallback when it fails.
    int64_t QueryInt(const char* sql, int64_t fallback = -1, SqliteStatus* status = nullptr);
    SqliteStatus LastStatus() const;

    void SetBusyTimeout(int ms);
    // From any thread: stops what runs on the connection as soon as it can.
    void Interrupt();
    int64_t Changes() const;

private:
    sqlite3* m_db = nullptr;
};
