#pragma once
// Writing a directory database file: for the publishing tool and for tests. The programs themselves
// never create one.

#include "directory/Database.h"

#include <QString>

#include <vector>

namespace ov::tools {

// Replaces `path` with a new database holding `rows` in table OV_Info (with an index on OV_ParentID).
// `upperCaseColumns` writes the column names in capitals, as some publishers' files have them.
void WriteDirectoryFile(const QString &path, const std::vector<TListNode> &rows, bool upperCaseColumns = false);

// Rows from CSV text "id,parent,index,name,url,count", one per line, '#' lines skipped;
// "{site}" in an address becomes `site`.
std::vector<TListNode> ParseDirectoryCsv(const QByteArray &csv, const QString &site);

} // namespace ov::tools
