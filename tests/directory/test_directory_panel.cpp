// The directory lists filled from a real database file, and their commands.

#include "DirectoryFile.h"
#include "DirectoryPanel.h"
#include "TempDir.h"
#include "TestServer.h"
#include "WaitUntil.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

#include <gtest/gtest.h>
#include <map>

#include <atomic>
#include <stdexcept>

using namespace ov;

namespace {

QString U(const char16_t *s) { return QString::fromUtf16(s); }

// Captions of a list as an indented outline, children under their parents.
QStringList Outline(QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = list->topLevelItem(i);
        out << top->text(0);
        for (int j = 0; j < top->childCount(); ++j)
            out << QStringLiteral("  ") + top->child(j)->text(0);
    }
    return out;
}

class Directory : public testing::Test {
protected:
    void Load(const std::vector<TListNode> &rows, bool upper = false)
    {
        QDir().mkpath(app.File("data"));
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows, upper);
        panel.InitDirPanels();
        panel.ReadListNodes();
        panel.FillDirLists();
    }

    QTreeWidgetItem *Find(QTreeWidget *list, const QString &caption)
    {
        const auto found = list->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    ovtest::TempDir app;
    TDM db{app.Path()};
    QLabel status;
    DirectoryPanel panel{db, &status, nullptr};
};

const std::vector<TListNode> kRows = {
    {1, 11, 100, U(u"系统"), QStringLiteral("http://s/sys"), 9},
    {2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
    {3, 100, 7, QStringLiteral("XP"), QStringLiteral("http://s/xp"), 2},
    {4, 12, 100, U(u"同号分类"), QStringLiteral("http://s/same"), 1}, // shares the index 100
    {5, 1, 0, QStringLiteral("Tricks (beta)"), QStringLiteral("http://s/tricks"), 6},
    {6, 7, 0, QStringLiteral("Third level"), QStringLiteral("http://s/third"), 50},
    {7, 100, 0, QStringLiteral("Linux"), QStringLiteral("http://s/linux"), 3},
    {8, 11, 300, U(u"空分类"), QStringLiteral("http://s/empty"), 5},
    {9, 42, 0, QStringLiteral("Nowhere"), QStringLiteral("http://s/nowhere"), 1},
};

TEST_F(Directory, ListsTakeTheShapeOfTheTable)
{
    for (bool upper : {false, true}) {
        Load(kRows, upper);
        EXPECT_EQ(Outline(panel.tvVista()),
                  (QStringList{U(u"文章(10)"), QStringLiteral("  Tips(4)"), QStringLiteral("  Tricks (beta)(6)"),
                               U(u"软件(0)")}))
            << "upper-case columns: " << upper;
        EXPECT_TRUE(panel.tvVista()->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(panel.tvVista()->topLevelItem(1)->isExpanded());
        QTreeWidgetItem *system = panel.tvArticle()->topLevelItem(0);
        EXPECT_FALSE(system->isExpanded());
        EXPECT_EQ(system->childCount(), 0) << "a closed category's pages are made when it is opened";
        EXPECT_EQ(system->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_EQ(Find(panel.tvArticle(), U(u"空分类(5)"))->childIndicatorPolicy(),
                  QTreeWidgetItem::DontShowIndicatorWhenChildless);
        panel.ExpandAll();
        EXPECT_EQ(Outline(panel.tvArticle()),
                  (QStringList{U(u"系统(9)"), QStringLiteral("  XP(2)"), QStringLiteral("  Linux(3)"), U(u"空分类(5)")}));
        EXPECT_EQ(Outline(panel.tvSoft()), QStringList{U(u"同号分类(1)")}) << "pages stay under the first of a shared index";
        QTreeWidgetItem *xp = panel.tvArticle()->topLevelItem(0)->child(0);
        EXPECT_EQ(xp->text(1), QStringLiteral("http://s/xp"));
        EXPECT_EQ(xp->text(2), QStringLiteral("3"));
        EXPECT_EQ(panel.tvVista()->topLevelItem(0)->text(1), QString());
        EXPECT_EQ(panel.tvVista()->topLevelItem(0)->text(2), QString());
    }
}

int ItemCount(QTreeWidget *list)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(list); *it; ++it)
        ++n;
    return n;
}

TEST_F(Directory, EveryRowIsListedOnceUnderItsOneParent)
{
    // Categories that carry their own group as index, and an index shared by two categories.
    std::vector<TListNode> rows;
    qint32 id = 0;
    for (int i = 0; i < 200; ++i) {
        const qint32 group = i % 2 ? kSoftwareCategories : kArticleCategories;
        rows.push_back({++id, group, group, QStringLiteral("Self %1").arg(id), QStringLiteral("http://s/%1").arg(id), 1});
    }
    rows.push_back({++id, kArticleCategories, 900, QStringLiteral("First"), QStringLiteral("http://s/first"), 1});
    rows.push_back({++id, kSoftwareCategories, 900, QStringLiteral("Second"), QStringLiteral("http://s/second"), 1});
    rows.push_back({++id, 900, 0, QStringLiteral("Page"), QStringLiteral("http://s/page"), 1});
    rows.push_back({++id, kVistaArticles, kVistaArticles, QStringLiteral("Tip"), QStringLiteral("http://s/tip"), 1});
    Load(rows);
    panel.ExpandAll();
    EXPECT_EQ(ItemCount(panel.tvVista()), 3) << "two groups and the tip";
    EXPECT_EQ(ItemCount(panel.tvArticle()), 102) << "100 categories, First, and its page";
    EXPECT_EQ(ItemCount(panel.tvSoft()), 101) << "100 categories and Second";
    ASSERT_NE(Find(panel.tvArticle(), QStringLiteral("Page(1)")), nullptr);
    EXPECT_EQ(Find(panel.tvArticle(), QStringLiteral("Page(1)"))->parent()->text(0), QStringLiteral("First(1)"));
}

// Expanding or collapsing while a fill yields acts on what is already listed; the fill still lists
// every row.
TEST_F(Directory, ExpandOrCollapseDuringAFillLetsTheFillFinish)
{
    std::vector<TListNode> rows;
    qint32 id = 0;
    const int categories = 30000; // enough for a fill that yields, closed categories being quick to list
    for (int c = 0; c < categories; ++c) {
        const qint32 index = 1000 + c;
        rows.push_back({++id, c % 2 ? kSoftwareCategories : kArticleCategories, index,
                        QStringLiteral("Category %1").arg(c), QStringLiteral("http://s/c%1").arg(c), 0});
        rows.push_back({++id, index, 0, QStringLiteral("Page %1").arg(id), QStringLiteral("http://s/p%1").arg(id), 1});
    }
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
    for (const char *command : {"blbtnOpenAll", "blbtnCloseAll"}) {
        panel.ReadListNodes();
        int listedWhenRun = -1;
        QTimer::singleShot(0, &panel, [&] {
            listedWhenRun = panel.tvArticle()->topLevelItemCount() + panel.tvSoft()->topLevelItemCount();
            panel.findChild<QAction *>(QLatin1String(command))->trigger();
        });
        panel.FillDirLists();
        ASSERT_GE(listedWhenRun, 0) << "the fill never yielded";
        ASSERT_LT(listedWhenRun, categories) << "the command ran after the fill";
        EXPECT_EQ(panel.tvArticle()->topLevelItemCount() + panel.tvSoft()->topLevelItemCount(), categories) << command;
        if (listedWhenRun > 0) {
            const bool expand = QByteArray(command) == "blbtnOpenAll";
            EXPECT_EQ(panel.tvArticle()->topLevelItem(0)->isExpanded(), expand) << command;
        }
        EXPECT_TRUE(panel.tvVista()->topLevelItem(0)->isExpanded()) << command;
        panel.ExpandAll();
        EXPECT_EQ(ItemCount(panel.tvArticle()) + ItemCount(panel.tvSoft()), 2 * categories) << command;
    }
}

TEST_F(Directory, DoubleClickOpensOnlyEntriesWithoutChildren)
{
    Load(kRows);
    QSignalSpy opened(&panel, &DirectoryPanel::OpenEntry);
    struct Case {
        QTreeWidget *list;
        QString caption;
        bool opens;
    };
    const Case cases[] = {
        {panel.tvVista(), QStringLiteral("Tricks (beta)(6)"), true},
        {panel.tvVista(), U(u"文章(10)"), false},      // a group
        {panel.tvArticle(), U(u"系统(9)"), false},     // a category with children
        {panel.tvArticle(), U(u"空分类(5)"), true},    // a category without children opens like a page
    };
    for (const Case &c : cases) {
        opened.clear();
        QTreeWidgetItem *item = Find(c.list, c.caption);
        ASSERT_NE(item, nullptr) << c.caption.toStdString();
        c.list->setCurrentItem(item);
        emit c.list->itemDoubleClicked(item, 0);
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0) << c.caption.toStdString();
        if (c.opens) {
            EXPECT_EQ(opened.first().at(0).toString(), item->text(1));
            EXPECT_EQ(opened.first().at(1).toString(), c.caption);
        }
    }
}

TEST_F(Directory, KeyboardOpensEntriesAndTheListMenu)
{
    Load(kRows);
    QSignalSpy opened(&panel, &DirectoryPanel::OpenEntry);
    struct Case {
        const char *name;
        QTreeWidget *list;
        QString caption;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens, toggles, menu;
    };
    const Case cases[] = {
        {"Enter on a page", panel.tvVista(), QStringLiteral("Tricks (beta)(6)"), Qt::Key_Return, {}, true, false, false},
        {"keypad Enter on a page", panel.tvArticle(), U(u"空分类(5)"), Qt::Key_Enter, Qt::KeypadModifier, true, false,
         false},
        {"Enter on a category", panel.tvArticle(), U(u"系统(9)"), Qt::Key_Return, {}, false, true, false},
        {"Shift+F10", panel.tvVista(), QStringLiteral("Tips(4)"), Qt::Key_F10, Qt::ShiftModifier, false, false, true},
        {"the menu key", panel.tvArticle(), U(u"系统(9)"), Qt::Key_Menu, {}, false, false, true},
        {"F10 alone", panel.tvVista(), QStringLiteral("Tips(4)"), Qt::Key_F10, {}, false, false, false},
    };
    for (const Case &c : cases) {
        opened.clear();
        panel.OpenSectionAt(c.list == panel.tvVista() ? 0 : 1);
        QTreeWidgetItem *item = Find(c.list, c.caption);
        ASSERT_NE(item, nullptr) << c.name;
        c.list->setCurrentItem(item);
        const bool expanded = item->isExpanded();
        QTest::keyClick(c.list, c.key, c.modifiers);
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0) << c.name;
        if (c.opens) {
            EXPECT_EQ(opened.first().at(0).toString(), item->text(1)) << c.name;
        }
        EXPECT_EQ(item->isExpanded() != expanded, c.toggles) << c.name;
        EXPECT_EQ(panel.pmiList()->isVisible(), c.menu) << c.name;
        panel.pmiList()->hide();
    }
}

TEST_F(Directory, OpenFromTheMenuTakesEveryFocusedEntryInListOrder)
{
    Load(kRows);
    QSignalSpy opened(&panel, &DirectoryPanel::OpenAddress);
    panel.tvVista()->setCurrentItem(panel.tvVista()->topLevelItem(1)); // a group: an empty address
    panel.tvSoft()->setCurrentItem(panel.tvSoft()->topLevelItem(0));
    panel.findChild<QAction *>(QStringLiteral("blbtnOpen"))->trigger();
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened.at(0).at(0).toString(), QString());
    EXPECT_EQ(opened.at(1).at(0).toString(), QStringLiteral("http://s/same")) << "the later list wins";
}

TEST_F(Directory, ExpandAndCollapseAllCoverEveryListWithChildren)
{
    Load(kRows);
    auto expandedParents = [this] {
        QStringList expanded, collapsed;
        for (QTreeWidget *list : {panel.tvVista(), panel.tvArticle(), panel.tvSoft()}) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem *top = list->topLevelItem(i);
                if (top->childCount() > 0)
                    (top->isExpanded() ? expanded : collapsed) << top->text(0);
            }
        }
        return std::pair{expanded, collapsed};
    };
    panel.bbtnZhankai()->trigger();
    EXPECT_EQ(expandedParents().first.size(), 2);
    EXPECT_TRUE(expandedParents().second.isEmpty());
    panel.findChild<QAction *>(QStringLiteral("blbtnCloseAll"))->trigger();
    EXPECT_TRUE(expandedParents().first.isEmpty());
    EXPECT_EQ(expandedParents().second.size(), 2);
    // a refill brings back the expanded Vista groups and nothing else
    panel.bbtnZhankai()->trigger();
    panel.ReloadDirLists();
    EXPECT_TRUE(panel.tvVista()->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(panel.tvArticle()->topLevelItem(0)->isExpanded());
}

TEST_F(Directory, ExactlyOneSectionIsOpen)
{
    Load(kRows);
    panel.resize(209, 600);
    panel.show();
    for (int section : {1, 2, 2, 0}) {
        panel.findChildren<QPushButton *>()[section]->click();
        EXPECT_EQ(panel.OpenSection(), section);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(panel.List(i)->isVisible(), i == section);
    }
}

TEST_F(Directory, RefreshAllUpdatesTheListsAndTheStatusLine)
{
    ovtest::TestServer server;
    server.Serve("/tips", "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;");
    server.Fail("/gone", 404);
    std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), server.Url(QStringLiteral("/tips")), 4},
                                   {3, 1, 0, QStringLiteral("Gone"), server.Url(QStringLiteral("/gone")), 7},
                                   {4, 2, 0, QStringLiteral("Later"), server.Url(QStringLiteral("/tips")), 1}};
    Load(rows);
    QSignalSpy enabled(panel.bbtnRefreshAllList(), &QAction::enabledChanged);
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled()) << "nothing runs yet";
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_EQ(Outline(panel.tvVista()).mid(0, 3), (QStringList{U(u"文章(11)"), QStringLiteral("  Tips(4)"), QStringLiteral("  Gone(7)")}))
        << "a page that fails leaves its whole entry as it was";
    ASSERT_EQ(enabled.count(), 2) << "disabled while it runs, enabled at its end";
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(enabled.at(1).at(0).toBool());
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled()) << "nothing runs any more";
    EXPECT_FALSE(status.isHidden()) << "the end stays to be read";
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"：已刷新 0 项，失败 1 项，未刷新 2 项"))) << status.text().toStdString();
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"刷新完成（"))) << status.text().toStdString();
    EXPECT_EQ(db.ReadAllRows().front().URLCount, 4);
}

TEST_F(Directory, StopIsEnabledOnlyWhileAFullRefreshRunsAndSaysItStopped)
{
    std::atomic<bool> fetching{false}, answer{false};
    // the page answers only after the stop: a stop lets the entry under way finish
    panel.SetPageFetcher([&](const QString &, const std::atomic<bool> &abort) {
        fetching = true;
        while (!abort && !answer)
            QThread::msleep(5);
        if (abort)
            throw std::runtime_error("aborted");
        return ReadPage("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;9&nbsp;");
    });
    Load({{2, 1, 0, QStringLiteral("Slow"), QStringLiteral("http://slow/"), 4}});
    QAction *stopItem = panel.pmiList()->findChild<QAction *>(QStringLiteral("dxBarButton16"));
    ASSERT_NE(stopItem, nullptr);
    EXPECT_FALSE(stopItem->isEnabled());
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.bbtnStopRefreshList()->isEnabled(); }, 15000));
    EXPECT_TRUE(stopItem->isEnabled());
    ASSERT_TRUE(ovtest::WaitUntil([&] { return fetching.load(); }, 15000));
    panel.StopRefresh();
    answer = true;
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_FALSE(panel.bbtnStopRefreshList()->isEnabled());
    EXPECT_FALSE(stopItem->isEnabled());
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"刷新已停止（"))) << status.text().toStdString();
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"失败 0 项"))) << "a stop is no failure";
}

TEST_F(Directory, SingleRefreshSaysWhatItDid)
{
    ovtest::TestServer server;
    server.Serve("/tips", "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;21&nbsp;");
    server.Fail("/gone", 404);
    Load({{2, 1, 0, QStringLiteral("Tips"), server.Url(QStringLiteral("/tips")), 4},
          {3, 1, 0, QStringLiteral("Gone"), server.Url(QStringLiteral("/gone")), 7}});
    const std::pair<const char *, const char16_t *> cases[] = {{"Tips(4)", u"  已刷新：Tips(21)"},
                                                               {"Gone(7)", u"  刷新失败：Gone(7)"}};
    for (const auto &[caption, said] : cases) {
        status.clear();
        panel.tvVista()->setCurrentItem(Find(panel.tvVista(), QLatin1String(caption)));
        panel.RefreshFocused();
        EXPECT_TRUE(ovtest::WaitUntil([&] { return status.text() == QString::fromUtf16(said); }, 15000))
            << caption << ": " << status.text().toStdString();
        EXPECT_TRUE(ovtest::WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    }
}

// The count store beside the directory, shown on the entries: rises since last opened, stale counts.
TEST_F(Directory, EntriesShowTheirRiseSinceOpenedAndTheirStaleCounts)
{
    QHash<QString, QByteArray> pages; // address -> page; a missing address fails
    QMutex lock;
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &) {
        QMutexLocker held(&lock);
        if (!pages.contains(url))
            throw std::runtime_error("no page");
        return ReadPage(pages.value(url));
    });
    auto serve = [&](const char *url, int count) {
        QMutexLocker held(&lock);
        pages[QLatin1String(url)] = "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(count) + "&nbsp;";
    };
    auto refreshAll = [&] {
        panel.RefreshAll();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    };
    QDir().mkpath(app.File("data"));
    const std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                                         {3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 7},
                                         {4, 1, 0, QStringLiteral("Old"), QStringLiteral("http://s/old"), 1}};
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
    ASSERT_TRUE(panel.LoadDirectory());
    auto item = [&](const char *name) {
        const auto found = panel.tvVista()->findItems(QLatin1String(name), Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    auto mark = [&](const char *name) { return item(name)->text(3); };
    QTreeWidgetItem *articles = panel.tvVista()->topLevelItem(0);

    serve("http://s/tips", 10);
    serve("http://s/news", 5);
    serve("http://s/old", 1);
    refreshAll();
    EXPECT_EQ(mark("Tips"), QString()) << "the first reading is where new starts";
    serve("http://s/tips", 22);
    serve("http://s/news", 8);
    refreshAll();
    EXPECT_EQ(mark("Tips"), QStringLiteral("+12"));
    EXPECT_EQ(mark("News"), QStringLiteral("+3"));
    EXPECT_EQ(articles->text(3), QStringLiteral("+15")) << "a category sums its entries' rises";

    panel.tvVista()->setCurrentItem(item("Tips"));
    emit panel.tvVista()->itemDoubleClicked(item("Tips"), 0);
    EXPECT_EQ(mark("Tips"), QString()) << "opened: seen";
    EXPECT_EQ(articles->text(3), QStringLiteral("+3"));

    // the walk stops at a page it cannot read: that entry keeps its count, greyed, and says since when
    {
        QMutexLocker held(&lock);
        pages.remove(QStringLiteral("http://s/news"));
    }
    refreshAll();
    QTreeWidgetItem *news = item("News");
    EXPECT_EQ(news->text(0), QStringLiteral("News(8)"));
    EXPECT_EQ(news->foreground(0).color(), QColor(Qt::gray));
    EXPECT_TRUE(news->toolTip(0).startsWith(QString::fromUtf16(u"上次成功：2"))) << news->toolTip(0).toStdString();
    EXPECT_EQ(mark("News"), QStringLiteral("+3")) << "a stale entry keeps its rise";
    EXPECT_EQ(item("Tips")->toolTip(0), QString()) << "a good one has no tip";

    // a new directory keeps what it knows of the ids it keeps, and forgets the others
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"),
                              {{3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 8},
                               {9, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 22}});
    panel.ReloadDirLists();
    EXPECT_EQ(mark("News"), QStringLiteral("+3"));
    EXPECT_EQ(item("News")->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(mark("Tips"), QString()) << "a new id starts afresh";

    // and all of it outlives the window
    DirectoryPanel again(db, &status, nullptr);
    ASSERT_TRUE(again.LoadDirectory());
    const auto found = again.tvVista()->findItems(QStringLiteral("News"), Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->text(3), QStringLiteral("+3"));
    EXPECT_EQ(again.tvVista()->topLevelItem(0)->text(3), QStringLiteral("+3")) << "a loaded group sums its pages";
}

// A page that comes back without the count marker reads 0 as before, but the count is marked stale
// like a failed fetch and the store knows why; the walk goes on. A single refresh says the same.
TEST_F(Directory, APageWithoutTheCountMarkerShowsTheCountAsStale)
{
    QHash<QString, QByteArray> pages;
    QMutex lock;
    panel.SetPageFetcher([&](const QString &url, const std::atomic<bool> &) {
        QMutexLocker held(&lock);
        return ReadPage(pages.value(url));
    });
    auto serve = [&](const char *url, const QByteArray &page) {
        QMutexLocker held(&lock);
        pages[QLatin1String(url)] = page;
    };
    auto counted = [](int count) {
        return "<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + QByteArray::number(count) + "&nbsp;";
    };
    QDir().mkpath(app.File("data"));
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"),
                              {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                               {3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 7}});
    ASSERT_TRUE(panel.LoadDirectory());
    auto item = [&](const char *name) {
        const auto found = panel.tvVista()->findItems(QLatin1String(name), Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    };
    auto stored = [&](qint32 id) {
        CountHealth store(app.File("data/CountHealth.txt"));
        store.Load();
        const CountHealth::Entry *e = store.Find(id);
        return e ? std::make_pair(e->last, e->lastGood) : std::make_pair(CountHealth::Reading::Good, -2);
    };

    serve("http://s/tips", counted(10));
    serve("http://s/news", counted(5));
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    serve("http://s/tips", "<html>the layout changed</html>");
    serve("http://s/news", counted(6));
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));

    EXPECT_EQ(item("Tips")->text(0), QStringLiteral("Tips(0)")) << "the caption rule stays";
    EXPECT_EQ(item("Tips")->foreground(0).color(), QColor(Qt::gray));
    EXPECT_EQ(stored(2), std::make_pair(CountHealth::Reading::MarkerLost, 10)) << "the last good count stays";
    EXPECT_EQ(item("News")->text(0), QStringLiteral("News(6)")) << "the walk goes on";
    EXPECT_EQ(stored(3), std::make_pair(CountHealth::Reading::Good, 6));

    // a single refresh: the marker back clears the mark, lost again sets it
    for (const auto &[page, reading] : {std::make_pair(counted(3), CountHealth::Reading::Good),
                                        std::make_pair(QByteArray("<html></html>"), CountHealth::Reading::MarkerLost)}) {
        serve("http://s/tips", page);
        panel.tvVista()->setCurrentItem(item("Tips"));
        panel.RefreshFocused();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return stored(2).first == reading; }, 15000));
        EXPECT_EQ(item("Tips")->foreground(0).color() == QColor(Qt::gray), reading != CountHealth::Reading::Good);
        EXPECT_EQ(stored(2).second, 3);
    }
}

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

// A closed category's pages are rows until it is opened: a refresh reads and writes them like any
// other, their rises mark the category, and they show their counts and marks once made.
TEST_F(Directory, PagesOfAClosedCategoryTakeTheirCountsBeforeTheyAreMade)
{
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {2, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1},
          {3, 300, 0, QStringLiteral("P2"), QStringLiteral("http://s/p2"), 2}});
    HeldPages pages;
    pages.released = true;
    panel.SetPageFetcher(pages.Fetcher());
    auto refreshAll = [&](int p1, int p2) {
        pages.counts = {{QStringLiteral("http://s/p1"), p1}, {QStringLiteral("http://s/p2"), p2}};
        panel.RefreshAll();
        ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    };
    QTreeWidgetItem *category = panel.tvArticle()->topLevelItem(0);
    refreshAll(10, 20);
    refreshAll(15, 20);
    EXPECT_EQ(pages.asked, 4);
    EXPECT_EQ(category->childCount(), 0) << "still closed";
    EXPECT_EQ(category->text(0), QStringLiteral("Cat(35)"));
    EXPECT_EQ(category->text(3), QStringLiteral("+5")) << "the rise of a page not made yet";
    std::map<qint32, qint32> counts;
    for (const TListNode &r : db.ReadAllRows())
        counts[r.id] = r.URLCount;
    EXPECT_EQ(counts, (std::map<qint32, qint32>{{1, 35}, {2, 15}, {3, 20}}));

    category->setExpanded(true);
    EXPECT_EQ(Outline(panel.tvArticle()), (QStringList{QStringLiteral("Cat(35)"), QStringLiteral("  P1(15)"),
                                                        QStringLiteral("  P2(20)")}));
    EXPECT_EQ(category->child(0)->text(3), QStringLiteral("+5"));
    EXPECT_EQ(category->child(1)->text(3), QString());
    refreshAll(16, 20);
    EXPECT_EQ(category->child(0)->text(0), QStringLiteral("P1(16)")) << "made pages take counts as before";
    EXPECT_EQ(category->text(3), QStringLiteral("+6"));
}

// A reload that finds the directory damaged leaves only its note: nothing of the old lists stays to be
// refreshed, opened or reported on, whether a refresh or a fill was under way.
TEST_F(Directory, AFailedReloadLeavesNothingOfTheOldLists)
{
    auto damage = [this] {
        db.Close();
        QFile file(app.File("data/Orvane.dat"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        db.Reopen();
    };
    Load({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
          {1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {3, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1}});
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/tips"), 21}};
    pages.released = true;
    panel.SetPageFetcher(pages.Fetcher());
    panel.tvVista()->setCurrentItem(Find(panel.tvVista(), QStringLiteral("Tips(4)")));
    panel.RefreshFocused(); // one that ends, so the lists are indexed
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    pages.released = false;
    panel.RefreshFocused(); // one still under way when the directory goes bad
    ASSERT_TRUE(ovtest::WaitUntil([&] { return pages.asked == 2; }, 15000));
    damage();
    EXPECT_FALSE(panel.LoadDirectory());
    pages.released = true;
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    EXPECT_TRUE(panel.RefreshPlan().empty());
    panel.ExpandAll();
    EXPECT_EQ(Outline(panel.tvArticle()), QStringList{U(u"目录数据缺失或已损坏，目录正在从服务器下载…")});

    // a fill that lets events run when the directory goes bad stops there
    std::vector<TListNode> many;
    for (qint32 id = 1; id <= 30000; ++id)
        many.push_back({id, kVistaArticles, 0, QStringLiteral("Page %1").arg(id), QStringLiteral("http://s/%1").arg(id), 1});
    db.Close();
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), many);
    db.Reopen();
    panel.ReadListNodes();
    bool failed = false;
    QTimer::singleShot(0, &panel, [&] {
        damage();
        failed = !panel.LoadDirectory();
    });
    panel.FillDirLists();
    ASSERT_TRUE(failed) << "the reload ran during the fill";
    EXPECT_EQ(Outline(panel.tvVista()), QStringList{U(u"目录数据缺失或已损坏，目录正在从服务器下载…")});
}

// A new user's directory may be empty or not there yet: each list says so and that the directory is on its
// way, and fills once it has arrived.
TEST_F(Directory, AnEmptyOrMissingDirectoryIsExplainedInEveryListUntilOneArrives)
{
    const QString fetching = U(u"目录正在从服务器下载…");
    struct Case {
        const char *what;
        std::function<void()> prepare;
        QString why;
    };
    const Case cases[] = {
        {"empty", [this] { tools::WriteDirectoryFile(app.File("data/Orvane.dat"), {}); }, U(u"目录中还没有条目，")},
        {"missing", [this] { QFile::remove(app.File("data/Orvane.dat")); }, U(u"目录数据缺失或已损坏，")},
    };
    QDir().mkpath(app.File("data"));
    for (const Case &c : cases) {
        db.Close();
        c.prepare();
        db.Reopen();
        QSignalSpy unreadable(&panel, &DirectoryPanel::DirectoryUnreadable);
        EXPECT_FALSE(panel.LoadDirectory()) << c.what;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Outline(panel.List(i)), QStringList{c.why + fetching}) << c.what << " list " << i;
        EXPECT_EQ(unreadable.count(), 1) << c.what;
        EXPECT_TRUE(panel.RefreshPlan().empty()) << c.what;

        db.Close();
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), kRows);
        db.Reopen();
        EXPECT_TRUE(panel.LoadDirectory()) << c.what;
        EXPECT_TRUE(Find(panel.tvVista(), QStringLiteral("Tips(4)"))) << c.what << ": the lists fill when it arrives";
        EXPECT_TRUE(panel.tvArticle()->findItems(fetching, Qt::MatchContains | Qt::MatchRecursive).isEmpty()) << c.what;
    }
}

TEST_F(Directory, ARefillDuringARefreshGetsTheResultsOnTheSameRows)
{
    const std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                                         {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6}};
    Load(rows);
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/tips"), 21}, {QStringLiteral("http://s/tricks"), 8}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return pages.asked > 0; }));
    // the rows come back, stored in another order, on new entries
    db.Close();
    tools::WriteDirectoryFile(app.File("data/Orvane.dat"), {rows[1], rows[0]});
    db.Reopen();
    panel.ReloadDirLists();
    pages.released = true;
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_EQ(Outline(panel.tvVista()).mid(0, 3),
              (QStringList{U(u"文章(29)"), QStringLiteral("  Tips(21)"), QStringLiteral("  Tricks(8)")}));
    std::map<qint32, qint32> counts;
    for (const TListNode &r : db.ReadAllRows())
        counts[r.id] = r.URLCount;
    EXPECT_EQ(counts, (std::map<qint32, qint32>{{2, 21}, {5, 8}}));
}

// A page refreshed on its own reports its result even when a refill closed its category meanwhile.
TEST_F(Directory, ASingleRefreshReportsOnAPageARefillClosed)
{
    Load({{1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
          {3, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1}});
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/p1"), 5}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.tvArticle()->topLevelItem(0)->setExpanded(true);
    panel.tvArticle()->setCurrentItem(Find(panel.tvArticle(), QStringLiteral("P1(1)")));
    panel.RefreshFocused();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return pages.asked > 0; }));
    panel.ReloadDirLists();
    pages.released = true;
    EXPECT_TRUE(ovtest::WaitUntil([&] { return status.text() == QString::fromUtf16(u"  已刷新：P1(5)"); }, 15000))
        << status.text().toStdString();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    panel.tvArticle()->topLevelItem(0)->setExpanded(true);
    EXPECT_NE(Find(panel.tvArticle(), QStringLiteral("P1(5)")), nullptr);
}

TEST_F(Directory, StopFinishesTheEntryUnderWayWithAllItsChildren)
{
    const std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                                         {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6},
                                         {7, 2, 0, QStringLiteral("Tools"), QStringLiteral("http://s/tools"), 1}};
    Load(rows);
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/tips"), 21}, {QStringLiteral("http://s/tricks"), 8},
                    {QStringLiteral("http://s/tools"), 5}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return pages.asked > 0; }));
    panel.StopRefresh();
    pages.released = true;
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_EQ(Outline(panel.tvVista()),
              (QStringList{U(u"文章(29)"), QStringLiteral("  Tips(21)"), QStringLiteral("  Tricks(8)"), U(u"软件(1)"),
                           QStringLiteral("  Tools(1)")}));
    EXPECT_EQ(pages.asked, 2) << "nothing after the entry under way is fetched";
}

} // namespace
