#pragma once
// The directory lists over the model of a real database file: the fixture of their tests.

#include "directory/DirectoryDelegate.h"
#include "tools/directory/DirectoryFile.h"
#include "SampleDirectory.h"
#include "directory/DirectoryPanel.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMutex>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <atomic>
#include <stdexcept>

namespace ovtest {

using namespace ov;

inline QString U(const char16_t *s) { return QString::fromUtf16(s); }

// Captions of a list as an indented outline, children under their parents.
inline QStringList Outline(QTreeView *list)
{
    QStringList out;
    const QAbstractItemModel *m = list->model();
    for (int i = 0; i < m->rowCount(list->rootIndex()); ++i) {
        const QModelIndex top = m->index(i, 0, list->rootIndex());
        out << top.data().toString();
        for (int j = 0; j < m->rowCount(top); ++j)
            out << QStringLiteral("  ") + m->index(j, 0, top).data().toString();
    }
    return out;
}

// The rise an entry shows, "+12", or nothing.
inline QString Mark(const QModelIndex &entry)
{
    return IncreaseMark(entry.data(DirectoryModel::RiseRole).toInt());
}

class Directory : public testing::Test {
protected:
    void Load(const std::vector<TListNode> &rows, bool upper = false)
    {
        db.Close();
        QDir().mkpath(app.File("data"));
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows, upper);
        db.Reopen();
        panel.InitDirPanels();
        Reload();
    }
    void Reload()
    {
        panel.LoadDirectory();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return !panel.IsLoading(); }, 15000));
    }
    void RefreshAllAndWait()
    {
        panel.RefreshAll();
        ASSERT_NE(panel.CurrentRefresh(), nullptr);
        ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    }

    // The entry with this caption in `list`, at any depth.
    QModelIndex Find(QTreeView *list, const QString &caption, Qt::MatchFlags how = Qt::MatchExactly)
    {
        const QAbstractItemModel *m = list->model();
        for (int i = 0; i < m->rowCount(list->rootIndex()); ++i) {
            const QModelIndex top = m->index(i, 0, list->rootIndex());
            const QModelIndexList found = m->match(top, Qt::DisplayRole, caption, 1, how | Qt::MatchRecursive);
            if (!found.isEmpty())
                return found.first();
        }
        return {};
    }
    QModelIndex Named(QTreeView *list, const char *name) { return Find(list, QLatin1String(name), Qt::MatchStartsWith); }
    // The user's double-click on an entry.
    void DoubleClick(QTreeView *list, const QModelIndex &entry)
    {
        list->setCurrentIndex(entry);
        emit list->doubleClicked(entry);
    }

    ovtest::TempDir app;
    TDM db{app.Path()};
    QLabel status;
    DirectoryPanel panel{db, &status, nullptr};
    // checks the model through every load, refresh and exchange below
    QAbstractItemModelTester tester{&panel.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// A fetcher whose pages answer only once released, so a test can act while a refresh is under way.
struct HeldPages {
    std::atomic<bool> released{false};
    std::atomic<int> asked{0};
    std::map<QString, int> counts; // by address
    PageFetcher Fetcher()
    {
        return [this](const QString &url, const std::atomic<bool> &abort) {
            ++asked;
            while (!released && !abort)
                QThread::msleep(5);
            if (abort)
                throw std::runtime_error("aborted");
            return ReadPage("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(counts.at(url))
                            + "&nbsp;");
        };
    }
};

inline const std::vector<TListNode> kRows = SampleDirectory();

} // namespace ovtest
