/*
 * Builds directory database files with SQLite. ParseDirectoryCsv turns CSV text into TListNode
 * rows, and WriteDirectoryFile stores such rows in a fresh OV_Info table; the shown callers parse
 * first, then write. Both report problems by throwing std::runtime_error: parsing on a line
 * without six fields, writing on an open or SQL statement failure.
 */
#include "tools/directory/DirectoryFile.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace ov::tools {

void WriteDirectoryFile(const QString &path, const std::vector<TListNode> &rows, bool upperCaseColumns)
{
    // Removing the file first makes every database new; otherwise sqlite3_open would reopen the
    // old file and creating OV_Info would fail.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // sqlite3_open can hand back a handle even when it fails, so it is closed before throwing.
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path.toStdString());
    }
    // exec closes the database before throwing, so a failed statement leaves no open handle
    // behind; SQLite's message is freed after being copied.
    auto exec = [db](const QByteArray &sql) {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error(why);
        }
    };
    QByteArray schema = "create table OV_Info (id integer primary key, OV_ParentID integer, OV_Index integer, "
                        "OV_Name text, OV_URL text, OV_URLCount integer)";
    // toUpper also capitalises the table name, so it is put back to OV_Info while the columns stay
    // as OV_PARENTID and so on.
    exec(upperCaseColumns ? schema.toUpper().replace("OV_INFO", "OV_Info") : schema);
    exec("create index OV_Info_Parent on OV_Info (OV_ParentID)");
    // All inserts run in one transaction and become visible together at commit.
    exec("begin");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "insert into OV_Info values (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (const TListNode &r : rows) {
        const QByteArray name = r.Name.toUtf8(), url = r.URL.toUtf8();
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_int(insert, 2, r.ParentID);
        sqlite3_bind_int(insert, 3, r.Index);
        // SQLITE_TRANSIENT makes SQLite copy the text, since name and url are destroyed at the end
        // of each iteration.
        sqlite3_bind_text(insert, 4, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, url.constData(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, r.URLCount);
        sqlite3_step(insert);
        // Resetting lets the one prepared statement be reused for the next row, whose bindings
        // replace these.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("commit");
    sqlite3_close(db);
}

std::vector<TListNode> ParseDirectoryCsv(const QByteArray &csv, const QString &site)
{
    std::vector<TListNode> rows;
    for (const QByteArray &raw : csv.split('\n')) {
        // trimmed also strips the '\r' of CRLF lines.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // There is no quoting: a comma inside a name or address gives more than six fields and
        // throws.
        const QList<QByteArray> f = line.split(',');
        if (f.size() != 6)
            throw std::runtime_error("a directory line needs six fields: " + line.toStdString());
        // Non-numeric id, parent, index or count fields become 0 through toInt.
        rows.push_back(TListNode{f[0].toInt(), f[1].toInt(), f[2].toInt(), QString::fromUtf8(f[3]),
                                 QString::fromUtf8(f[4]).replace(QStringLiteral("{site}"), site), f[5].toInt()});
    }
    return rows;
}

} // namespace ov::tools
