/*
 * Wraps a SQLite connection and its statements so that results come back as SqliteStatus values,
 * not exceptions. SqliteDb opens the connection and prepares statements; a statement is bound,
 * stepped and read, then reset before it is bound again. Each statement owns its handle and
 * remembers the code of its last step, while the error text is taken from the connection, so a
 * status should be read before other work is done there.
 */
#include "history/Sqlite.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Row and done count as success and give code 0. Without a connection, the text comes from the
// code alone.
SqliteStatus StatusOf(sqlite3* db, int code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return {};
    SqliteStatus status;
    status.code = db ? sqlite3_extended_errcode(db) : code;
    // The connection may have no error recorded although the call failed; the call's own code then
    // keeps the failure from looking like success.
    if (status.code == SQLITE_OK)
        status.code = code;
    status.text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return status;
}

} // namespace

bool SqliteStatus::Damaged() const
{
    // The low byte of an extended code is the primary one: SQLITE_CORRUPT_VTAB, 267, gives 11,
    // SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteStatus::Full() const
{
    return (code & 0xff) == SQLITE_FULL;
}

bool SqliteStatus::Interrupted() const
{
    return (code & 0xff) == SQLITE_INTERRUPT;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_code(other.m_code)
{
    // The handle now has one owner; finalizing the null left behind does nothing.
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test, moving a statement onto itself would finalize the handle it goes on
    // using.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_code = other.m_code;
        other.m_statement = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLite must take its own copy, since utf8 is gone when this returns.
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::span<const uint8_t> bytes)
{
    // An empty blob is still a blob, not NULL.
    static const uint8_t kNothing = 0;
    sqlite3_bind_blob(m_statement, index, bytes.empty() ? &kNothing : bytes.data(), int(bytes.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStatement::Step()
{
    m_code = sqlite3_step(m_statement);
    return m_code == SQLITE_ROW;
}

// Rows are stepped over unread. The status is taken before Reset(), whose calls on the connection
// could replace the error.
SqliteStatus SqliteStatement::Run()
{
    while (Step()) {
    }
    const SqliteStatus status = Status();
    Reset();
    return status;
}

void SqliteStatement::Reset()
{
    sqlite3_reset(m_statement);
    // A plain reset keeps the bound values. Cleared, a parameter not bound again is NULL instead
    // of the last run's value.
    sqlite3_clear_bindings(m_statement);
}

SqliteStatus SqliteStatement::Status() const
{
    return StatusOf(m_db, m_code);
}

// NULL reads as 0 here; IsNull() tells the two apart.
int64_t SqliteStatement::Int(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::Text(int column) const
{
    // The text is fetched before its size, as the fetch may convert the value to UTF-8 and so
    // change its length in bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

std::span<const uint8_t> SqliteStatement::Blob(int column) const
{
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_statement, column));
    return {bytes, size_t(sqlite3_column_bytes(m_statement, column))};
}

bool SqliteStatement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqliteDb::~SqliteDb()
{
    Close();
}

SqliteStatus SqliteDb::Open(const QString& path, Mode mode)
{
    Close();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // Without this flag, opening a missing file fails instead of making an empty database.
    if (mode == Mode::ReadWriteCreate)
        flags |= SQLITE_OPEN_CREATE;
    const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        // A failed open can still leave a handle that holds the error, so the status is read
        // before the handle is closed.
        SqliteStatus status = StatusOf(m_db, code);
        Close();
        return status;
    }
    sqlite3_extended_result_codes(m_db, 1);
    return {};
}

void SqliteDb::Close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

SqliteStatus SqliteDb::Exec(const char* sql)
{
    // Runs several statements separated by semicolons, stopping at the first that fails; rows are
    // dropped.
    return StatusOf(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

SqliteStatement SqliteDb::Prepare(const char* sql, SqliteStatus* status)
{
    sqlite3_stmt* statement = nullptr;
    // Compiles the first statement in sql and tells SQLite it will be kept for long. On failure
    // the handle stays null and Valid() is false.
    const int code = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (status)
        *status = StatusOf(m_db, code);
    return SqliteStatement(m_db, statement);
}

int64_t SqliteDb::QueryInt(const char* sql, int64_t fallback, SqliteStatus* status)
{
    SqliteStatus prepared;
    SqliteStatement statement = Prepare(sql, &prepared);
    if (!prepared.Ok()) {
        if (status)
            *status = prepared;
        return fallback;
    }
    const bool row = statement.Step();
    const int64_t value = row ? statement.Int(0) : fallback;
    // A query that ends without a row gives the fallback with an Ok status, so the status alone
    // does not tell that a value was found.
    if (status)
        *status = row ? SqliteStatus{} : statement.Status();
    return value;
}

SqliteStatus SqliteDb::LastStatus() const
{
    return m_db ? StatusOf(m_db, sqlite3_errcode(m_db)) : SqliteStatus{SQLITE_MISUSE, QStringLiteral("closed")};
}

void SqliteDb::SetBusyTimeout(int ms)
{
    sqlite3_busy_timeout(m_db, ms);
}

// The running statement ends with SQLITE_INTERRUPT, which Interrupted() recognizes. The connection
// must stay open for the length of this call.
void SqliteDb::Interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

// Counts the rows of the last INSERT, UPDATE or DELETE that finished; other statements leave the
// number as it was.
int64_t SqliteDb::Changes() const
{
    return sqlite3_changes64(m_db);
}
