#include "directory/Database.h"

#include <QFile>

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace ov {
namespace {

// What failed, in which file, and why: taken at once, before another statement replaces the reason.
DatabaseError Error(sqlite3 *db, const char *what)
{
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return DatabaseError(std::string(what) + " in " + (file && *file ? file : "the directory") + ": "
                             + (db ? sqlite3_errmsg(db) : "no connection"),
                         db && ((sqlite3_errcode(db) & 0xff) == SQLITE_FULL || IsOutOfRoom(sqlite3_system_errno(db))));
}

[[noreturn]] void Fail(sqlite3 *db, const char *what)
{
    throw Error(db, what);
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        Fail(db, sql);
    return Statement(s, &sqlite3_finalize);
}

// Column positions of a result, matched by name regardless of letter case.
struct Columns {
    int id = -1, parent = -1, index = -1, name = -1, url = -1, count = -1;

    explicit Columns(sqlite3_stmt *s)
    {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const QByteArray n = QByteArray(sqlite3_column_name(s, i)).toLower();
            int *slot = n == "id" ? &id : n == "ov_parentid" ? &parent : n == "ov_index" ? &index
                      : n == "ov_name" ? &name : n == "ov_url" ? &url : n == "ov_urlcount" ? &count : nullptr;
            if (slot && *slot < 0)
                *slot = i;
        }
        if (id < 0 || parent < 0 || index < 0 || name < 0 || url < 0 || count < 0)
            throw DatabaseError("table OV_Info lacks one of its columns");
    }
};

QString Text(sqlite3_stmt *s, int col)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, col)) : QString();
}

enum class Probed { Unsound, Empty, Filled };

Probed ProbeDirectoryFile(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path).toPercentEncoding("/") + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return Probed::Unsound;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> guard(db, &sqlite3_close_v2);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Probed::Unsound;
    try {
        Statement check = Prepare(db, "PRAGMA quick_check");
        if (sqlite3_step(check.get()) != SQLITE_ROW
            || QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0))) != "ok")
            return Probed::Unsound;
        Statement probe = Prepare(db, "select * from OV_Info limit 1");
        Columns columns(probe.get()); // throws when a column is missing
        switch (sqlite3_step(probe.get())) {
        case SQLITE_ROW: return Probed::Filled;
        case SQLITE_DONE: return Probed::Empty;
        default: return Probed::Unsound;
        }
    } catch (const DatabaseError &) {
        return Probed::Unsound;
    }
}

} // namespace

bool IsDirectoryFile(const QString &path)
{
    return ProbeDirectoryFile(path) != Probed::Unsound;
}

bool IsFilledDirectoryFile(const QString &path)
{
    return ProbeDirectoryFile(path) == Probed::Filled;
}

TDM::TDM(const QString &appDir)
    : file_(appDir + QStringLiteral("data/Orvane.dat")), exchangeLock_(mutex_, std::defer_lock)
{
}

TDM::~TDM()
{
    CloseConnection();
}

void TDM::CloseConnection()
{
    for (auto &[sql, statement] : prepared_)
        sqlite3_finalize(statement);
    prepared_.clear();
    sqlite3_close_v2(conn_);
    conn_ = nullptr;
}

void TDM::LetGoIfTakenAway()
{
    // Writes into a file no longer at its name (its folder removed and made again, say) would land
    // where no one reads them: the name is opened again on the next statement, and with nothing there
    // the statement fails naming the file.
    int moved = 0;
    if (conn_ && sqlite3_get_autocommit(conn_)
        && sqlite3_file_control(conn_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        CloseConnection();
}

void TDM::LetGoIfReadOnly()
{
    // A connection made while the file's folder took no writes (a read-only mount) opened the file for
    // reading only, and would refuse every write for as long as it lives: a write opens it anew.
    if (conn_ && sqlite3_get_autocommit(conn_) && sqlite3_db_readonly(conn_, "main") == 1)
        CloseConnection();
}

sqlite3_stmt *TDM::Prepared(const char *sql)
{
    sqlite3 *db = Conn();
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            Fail(db, sql);
        found = prepared_.emplace(sql, s).first;
    }
    sqlite3_reset(found->second);
    sqlite3_clear_bindings(found->second);
    return found->second;
}

sqlite3 *TDM::Conn()
{
    if (!conn_) {
        sqlite3 *db = nullptr;
        // Never create the file: a missing directory is an error, not an empty one. mutex_ already
        // serialises every use, so SQLite's own per-call lock would only cost time on each column read.
        const int rc = sqlite3_open_v2(QFile::encodeName(file_).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close_v2(db);
            throw DatabaseError("cannot open " + file_.toStdString() + ": " + why);
        }
        sqlite3_busy_timeout(db, 5000);
        conn_ = db;
    }
    return conn_;
}

template <typename Row>
void TDM::Select(const char *sql, Row &&row)
{
    std::lock_guard lock(mutex_);
    LetGoIfTakenAway();
    sqlite3_stmt *s = Prepared(sql);
    const Columns c(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        row(s, c);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        Fail(conn_, sql);
}

std::vector<TListNode> TDM::ReadAllRows()
{
    std::vector<TListNode> rows;
    Select("select * from OV_Info", [&rows](sqlite3_stmt *s, const Columns &c) {
        rows.push_back(TListNode{sqlite3_column_int(s, c.id), sqlite3_column_int(s, c.parent),
                                 sqlite3_column_int(s, c.index), Text(s, c.name), Text(s, c.url),
                                 sqlite3_column_int(s, c.count)});
    });
    return rows;
}

DirectoryRows TDM::ReadDirectory()
{
    std::lock_guard lock(mutex_);
    DirectoryRows read;
    // A directory is read again at about the size it had: room for that much from the start spares the
    // copies and page faults of growing into it.
    read.rows.reserve(lastRead_.rows);
    read.text.reserve(lastRead_.textBytes);
    auto append = [&text = read.text](sqlite3_stmt *s, int col) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        const int n = t ? sqlite3_column_bytes(s, col) : 0;
        text.append(t, n);
        return static_cast<quint32>(n);
    };
    Select("select * from OV_Info", [&](sqlite3_stmt *s, const Columns &c) {
        if (read.text.size() > std::numeric_limits<qint32>::max()) // offsets and lengths stay 32-bit
            throw DatabaseError("the directory's texts are too large to hold");
        DirectoryRows::Row r{sqlite3_column_int(s, c.id), sqlite3_column_int(s, c.parent),
                             sqlite3_column_int(s, c.index), sqlite3_column_int(s, c.count),
                             static_cast<quint32>(read.text.size()), 0, 0};
        r.nameBytes = append(s, c.name);
        r.urlBytes = append(s, c.url);
        read.rows.push_back(r);
    });
    lastRead_ = {read.rows.size(), read.text.size()};
    return read;
}

namespace {

// A count that did not change is not updated: SQLite would leave its page clean anyway, but only after
// building the row again, and most counts are as they were at each refresh.
constexpr const char *kUpdateCount = "update OV_Info set OV_URLCount = ?1 where ID = ?2 and OV_URLCount is not ?1";

} // namespace

void TDM::UpdateCount(sqlite3_stmt *update, qint32 id, qint32 count)
{
    sqlite3_bind_int(update, 1, count);
    sqlite3_bind_int(update, 2, id);
    const int rc = sqlite3_step(update);
    sqlite3_reset(update);
    if (rc != SQLITE_DONE)
        Fail(conn_, "update of a count");
}

void TDM::SaveUrlCount(qint32 id, qint32 count)
{
    std::lock_guard lock(mutex_);
    LetGoIfTakenAway();
    LetGoIfReadOnly();
    UpdateCount(Prepared(kUpdateCount), id, count);
}

void TDM::SaveUrlCounts(const std::vector<std::pair<qint32, qint32>> &counts)
{
    std::lock_guard lock(mutex_);
    LetGoIfTakenAway();
    LetGoIfReadOnly();
    sqlite3 *db = Conn();
    if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, "begin of the count updates");
    try {
        sqlite3_stmt *update = Prepared(kUpdateCount);
        for (const auto &[id, count] : counts)
            UpdateCount(update, id, count);
    } catch (...) {
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
    if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const DatabaseError error = Error(db, "commit of the count updates");
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        throw error;
    }
}

void TDM::Close()
{
    exchangeLock_.lock();
    // The file is about to be replaced. A journal or log that a crash left beside it belongs to the old
    // content and would be played back onto the new file: one read settles it into the old file, and
    // what cannot be settled (a damaged file) goes with the file it belongs to.
    try {
        sqlite3_exec(Conn(), "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    } catch (const DatabaseError &) {
        // nothing to settle in a file that does not open
    }
    CloseConnection();
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file_ + QLatin1String(suffix));
}

void TDM::Reopen()
{
    // the connection opens again on the next statement
    exchangeLock_.unlock();
}

} // namespace ov
