#pragma once
// The directory database "data/Orvane.dat" (table OV_Info) and its one shared connection.

#include "settings/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <mutex>
#include <stdexcept>
#include <vector>

#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ov {

class DatabaseError : public std::runtime_error, public WriteTrouble {
public:
    explicit DatabaseError(const std::string &what, bool outOfRoom = false) : std::runtime_error(what), WriteTrouble(outOfRoom) {}
};

// One row of OV_Info.
struct TListNode {
    qint32 id = 0;
    qint32 ParentID = 0;
    qint32 Index = 0;
    QString Name;
    QString URL;
    qint32 URLCount = 0;

    bool operator==(const TListNode &) const = default;
};

// The rows as a load keeps them: numbers apart, and every name and address as UTF-8 in one buffer,
// so a row costs no string of its own and nothing is converted before it is drawn. A row's name is
// the `nameBytes` bytes at `text`, its address the `urlBytes` bytes that follow.
struct DirectoryRows {
    struct Row {
        qint32 id = 0;
        qint32 ParentID = 0;
        qint32 Index = 0;
        qint32 URLCount = 0;
        quint32 text = 0;
        quint32 nameBytes = 0;
        quint32 urlBytes = 0;
    };
    std::vector<Row> rows;
    QByteArray text;
};

// Group values of OV_ParentID.
enum : qint32 { kVistaArticles = 1, kVistaSoftware = 2, kArticleCategories = 11, kSoftwareCategories = 12 };

// Whether `path` is a sound directory database: opened read-only as untrusted input, it passes SQLite's
// quick check and holds table OV_Info with its six columns. A downloaded file must pass before it
// replaces the directory.
bool IsDirectoryFile(const QString &path);
// The same, holding at least one entry: a directory that shows the user nothing is due from the server.
bool IsFilledDirectoryFile(const QString &path);

// The data module: owns the connection `Conn`, opened on the first statement and shared by every
// thread one statement at a time. Close and Reopen hold the same lock, so no statement runs while
// the file is being exchanged.
class TDM {
public:
    explicit TDM(const QString &appDir);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    const QString &FileName() const { return file_; }

    // "select * from OV_Info": every row in the order returned.
    std::vector<TListNode> ReadAllRows();
    // The same rows, their texts left as the file holds them.
    DirectoryRows ReadDirectory();
    // "update OV_Info set OV_URLCount = " + count + " where ID = " + id
    void SaveUrlCount(qint32 id, qint32 count);
    // The same update for several (id, count) pairs in one transaction: all land or none, and a crash
    // mid-way leaves the counts as they were before.
    void SaveUrlCounts(const std::vector<std::pair<qint32, qint32>> &counts);
    // For the exchange of the file: while closed, statements wait for Reopen. Close leaves no journal or
    // log of the old file behind.
    void Close();
    void Reopen();

private:
    sqlite3 *Conn(); // opens on first use; the caller holds mutex_
    // A statement prepared once per connection and reset for each use; the caller holds mutex_.
    sqlite3_stmt *Prepared(const char *sql);
    // One count through the prepared update; the caller holds mutex_.
    void UpdateCount(sqlite3_stmt *update, qint32 id, qint32 count);
    void CloseConnection();
    // Lets the connection go when its file was taken away under it (removed, or replaced by another at
    // its name), unless a transaction is under way; the caller holds mutex_.
    void LetGoIfTakenAway();
    // Lets a connection open for reading only go before a write, outside a transaction; the caller holds mutex_.
    void LetGoIfReadOnly();
    // Steps `sql` under the lock, handing each row and the positions of its six columns to `row`.
    template <typename Row>
    void Select(const char *sql, Row &&row);

    QString file_;
    std::recursive_mutex mutex_;
    std::unique_lock<std::recursive_mutex> exchangeLock_; // held between Close and Reopen
    sqlite3 *conn_ = nullptr;
    std::map<std::string, sqlite3_stmt *> prepared_;
    struct {
        size_t rows = 0;
        qsizetype textBytes = 0;
    } lastRead_; // the size of the last ReadDirectory
};

} // namespace ov
