#pragma once
// A small directory with the cases of its layout: a category that shares its index with another, a row
// three levels down, a category without pages, a row whose parent is nowhere, a name with a bracket.

#include "directory/Database.h"

#include <QFile>

#include <vector>

namespace ovtest {

inline std::vector<ov::TListNode> SampleDirectory()
{
    return {
        {1, 11, 100, QString::fromUtf16(u"系统"), QStringLiteral("http://s/sys"), 9},
        {2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
        {3, 100, 7, QStringLiteral("XP"), QStringLiteral("http://s/xp"), 2},
        {4, 12, 100, QString::fromUtf16(u"同号分类"), QStringLiteral("http://s/same"), 1}, // shares the index 100
        {5, 1, 0, QStringLiteral("Tricks (beta)"), QStringLiteral("http://s/tricks"), 6},
        {6, 7, 0, QStringLiteral("Third level"), QStringLiteral("http://s/third"), 50},
        {7, 100, 0, QStringLiteral("Linux"), QStringLiteral("http://s/linux"), 3},
        {8, 11, 300, QString::fromUtf16(u"空分类"), QStringLiteral("http://s/empty"), 5},
        {9, 42, 0, QStringLiteral("Nowhere"), QStringLiteral("http://s/nowhere"), 1},
    };
}

// Overwrites the directory file of `db` with what is no database, as a broken exchange would.
inline void DamageDirectory(ov::TDM &db)
{
    db.Close();
    QFile file(db.FileName());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray(4096, 'x'));
    file.close();
    db.Reopen();
}

} // namespace ovtest
