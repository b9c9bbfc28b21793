// The directory lists over the model of a real database file: loading, opening, expanding.

#include "DirectoryPanelFixture.h"

#include <QAbstractEventDispatcher>
#include <QScreen>
#include <QScrollBar>

namespace ovtest {
namespace {

// Counts the paints a widget gets.
struct PaintCount : QObject {
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// Runs what the event loop has to do now, and what that brings about, until nothing is left.
void RunUntilIdle()
{
    while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
    }
}

TEST_F(Directory, DoubleClickOpensOnlyEntriesWithoutChildren)
{
    Load(kRows);
    QSignalSpy opened(&panel, &DirectoryPanel::OpenEntry);
    struct Case {
        QTreeView *list;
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
        const QModelIndex item = Find(c.list, c.caption);
        ASSERT_TRUE(item.isValid()) << c.caption.toStdString();
        DoubleClick(c.list, item);
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0) << c.caption.toStdString();
        if (c.opens) {
            EXPECT_EQ(opened.first().at(0).toString(), item.data(DirectoryModel::AddressRole).toString());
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
        QTreeView *list;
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
        const QModelIndex item = Find(c.list, c.caption);
        ASSERT_TRUE(item.isValid()) << c.name;
        c.list->setCurrentIndex(item);
        const bool expanded = c.list->isExpanded(item);
        QTest::keyClick(c.list, c.key, c.modifiers);
        EXPECT_EQ(opened.count(), c.opens ? 1 : 0) << c.name;
        if (c.opens) {
            EXPECT_EQ(opened.first().at(0).toString(), item.data(DirectoryModel::AddressRole).toString()) << c.name;
        }
        EXPECT_EQ(c.list->isExpanded(item) != expanded, c.toggles) << c.name;
        EXPECT_EQ(panel.pmiList()->isVisible(), c.menu) << c.name;
        panel.pmiList()->hide();
    }
}

TEST_F(Directory, OpenFromTheMenuTakesEveryFocusedEntryInListOrder)
{
    Load(kRows);
    QSignalSpy opened(&panel, &DirectoryPanel::OpenAddress);
    panel.tvVista()->setCurrentIndex(Find(panel.tvVista(), U(u"软件(0)"))); // a group: an empty address
    panel.tvSoft()->setCurrentIndex(Find(panel.tvSoft(), U(u"同号分类(1)")));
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
        for (QTreeView *list : {panel.tvVista(), panel.tvArticle(), panel.tvSoft()}) {
            for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i) {
                const QModelIndex top = list->model()->index(i, 0, list->rootIndex());
                if (list->model()->hasChildren(top))
                    (list->isExpanded(top) ? expanded : collapsed) << top.data().toString();
            }
        }
        return std::pair{expanded, collapsed};
    };
    panel.bbtnZhankai()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !panel.IsExpanding(); }, 15000));
    EXPECT_EQ(expandedParents().first.size(), 2) << "the article group and the category with pages";
    EXPECT_TRUE(expandedParents().second.isEmpty());
    panel.findChild<QAction *>(QStringLiteral("blbtnCloseAll"))->trigger();
    EXPECT_TRUE(expandedParents().first.isEmpty());
    EXPECT_EQ(expandedParents().second.size(), 2);
    // a refill brings back the expanded Vista groups and nothing else
    panel.bbtnZhankai()->trigger();
    Reload();
    EXPECT_EQ(expandedParents().first, QStringList{U(u"文章(10)")});
}

// Expand-all opens a long directory over several turns of the event loop; a collapse-all or a load
// meanwhile takes over, and nothing of the old lists is opened after a load.
TEST_F(Directory, ACommandOrALoadDuringAnExpandAllTakesOver)
{
    std::vector<TListNode> rows;
    qint32 id = 0;
    const int categories = 3000;
    panel.SetOpenSliceMs(0); // one entry a turn, however fast the machine
    for (int c = 0; c < categories; ++c) {
        const qint32 index = 1000 + c;
        rows.push_back({++id, c % 2 ? kSoftwareCategories : kArticleCategories, index,
                        QStringLiteral("Category %1").arg(c), QStringLiteral("http://s/c%1").arg(c), 0});
        rows.push_back({++id, index, 0, QStringLiteral("Page %1").arg(id), QStringLiteral("http://s/p%1").arg(id), 1});
    }
    Load(rows);
    auto openCategories = [&] {
        int open = 0;
        for (QTreeView *list : {panel.tvArticle(), panel.tvSoft()})
            for (int i = 0; i < list->model()->rowCount(list->rootIndex()); ++i)
                open += list->isExpanded(list->model()->index(i, 0, list->rootIndex()));
        return open;
    };
    panel.ExpandAll();
    ASSERT_TRUE(panel.IsExpanding()) << "the whole directory opened in one turn";
    EXPECT_GT(openCategories(), 0);
    panel.SetOpenSliceMs(8);
    panel.CollapseAll();
    EXPECT_FALSE(panel.IsExpanding());
    QCoreApplication::processEvents();
    EXPECT_EQ(openCategories(), 0) << "nothing opens after the collapse";

    panel.ExpandAll();
    Reload();
    ASSERT_TRUE(WaitUntil([&] { return !panel.IsExpanding(); }, 15000));
    EXPECT_EQ(openCategories(), 0) << "the entries of the old lists are gone; the new ones stay closed";
    panel.ExpandAll();
    ASSERT_TRUE(WaitUntil([&] { return !panel.IsExpanding(); }, 15000));
    EXPECT_EQ(openCategories(), categories);
}

// The entries open at the last end open again at the first load only; a later load opens the groups.
TEST_F(Directory, TheFirstLoadOpensWhatWasOpenAtTheLastEnd)
{
    const QList<EntryKey> kept = {1, VistaGroupKey(kVistaSoftware), 8, 9999};
    panel.OpenOnNextLoad(kept);
    EXPECT_EQ(panel.OpenEntries(), kept) << "before the load, what it will open";
    Load(kRows);
    EXPECT_EQ(panel.OpenEntries(), (QList<EntryKey>{1}))
        << "entries without pages, and keys no longer listed, stay closed";
    panel.tvVista()->expand(panel.Model().IndexOf(VistaGroupKey(kVistaArticles)));
    panel.tvArticle()->collapse(panel.Model().IndexOf(1));
    EXPECT_EQ(panel.OpenEntries(), (QList<EntryKey>{VistaGroupKey(kVistaArticles)}));
    panel.tvArticle()->expand(panel.Model().IndexOf(1));
    Reload();
    EXPECT_EQ(panel.OpenEntries(), (QList<EntryKey>{VistaGroupKey(kVistaArticles)}));
}

// A list whose width changes with a load, as its scroll bar comes or goes, draws its rows once, and the
// screen then shows them as drawn afresh at the new width. The view's own repaint of a resized column
// came a turn after the paint of the load and drew every row again.
TEST_F(Directory, AListWhoseScrollBarComesOrGoesDrawsItsRowsOnce)
{
    std::vector<TListNode> many;
    for (int c = 0; c < 60; ++c)
        many.push_back({c + 1, kArticleCategories, 1000 + c, QStringLiteral("Category %1").arg(c),
                        QStringLiteral("http://s/c%1").arg(c), 0});
    const std::vector<TListNode> one = {many.front()};
    Load(one);
    panel.OpenSectionAt(1);
    panel.resize(209, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    RunUntilIdle();
    QTreeView *list = panel.tvArticle();
    QWidget *viewport = list->viewport();
    for (const auto &[rows, scrollBar] : {std::pair{many, true}, std::pair{one, false}}) {
        PaintCount count(viewport);
        db.Close();
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows);
        db.Reopen();
        Reload();
        RunUntilIdle();
        ASSERT_EQ(list->verticalScrollBar()->isVisible(), scrollBar);
        EXPECT_EQ(count.paints, 1) << rows.size() << " rows";
        const QPoint at = viewport->mapTo(&panel, QPoint(0, 0));
        const QImage shown =
            panel.screen()->grabWindow(panel.winId(), at.x(), at.y(), viewport->width(), viewport->height()).toImage();
        const QImage fresh = viewport->grab().toImage();
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32))
            << rows.size() << " rows: the screen differs from the rows drawn afresh";
    }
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

// A reload that finds the directory damaged leaves only its note: nothing of the old lists stays to be
// refreshed, opened or reported on, whether a refresh or another load was under way.
TEST_F(Directory, AFailedReloadLeavesNothingOfTheOldLists)
{
    const std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
                                         {1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
                                         {3, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1}};
    Load(rows);
    HeldPages pages;
    pages.counts = {{QStringLiteral("http://s/tips"), 21}};
    panel.SetPageFetcher(pages.Fetcher());
    panel.tvVista()->setCurrentIndex(Find(panel.tvVista(), QStringLiteral("Tips(4)")));
    panel.RefreshFocused(); // still under way when the directory goes bad
    ASSERT_TRUE(WaitUntil([&] { return pages.asked == 1; }, 15000));
    ovtest::DamageDirectory(db);
    QSignalSpy unreadable(&panel, &DirectoryPanel::DirectoryUnreadable);
    Reload();
    EXPECT_EQ(unreadable.count(), 1);
    pages.released = true;
    ASSERT_TRUE(WaitUntil([&] { return !panel.AnyRefreshRunning(); }, 15000));
    EXPECT_TRUE(panel.Model().RefreshPlan().empty());
    panel.ExpandAll();
    for (int list = 0; list < 3; ++list)
        EXPECT_EQ(Outline(panel.List(list)), QStringList{U(u"目录数据缺失或已损坏，目录正在从服务器下载…")});
    status.clear();
    panel.RefreshAll();
    EXPECT_TRUE(WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_TRUE(status.text().contains(QString::fromUtf16(u"已刷新 0 项，失败 0 项"))) << status.text().toStdString();

    // a good load overtaken by one that finds the file damaged: the later one is shown
    Load(rows);
    panel.LoadDirectory();
    ovtest::DamageDirectory(db);
    Reload();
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
    panel.InitDirPanels();
    for (const Case &c : cases) {
        db.Close();
        c.prepare();
        db.Reopen();
        QSignalSpy unreadable(&panel, &DirectoryPanel::DirectoryUnreadable);
        Reload();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Outline(panel.List(i)), QStringList{c.why + fetching}) << c.what << " list " << i;
        ASSERT_EQ(unreadable.count(), 1) << c.what;
        EXPECT_EQ(unreadable.front().front().toString(), c.why + fetching) << c.what;
        EXPECT_TRUE(panel.Model().RefreshPlan().empty()) << c.what;

        Load({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4}});
        EXPECT_EQ(Outline(panel.tvVista()), (QStringList{U(u"文章(4)"), QStringLiteral("  Tips(4)"), U(u"软件(0)")}))
            << c.what << ": the lists fill when it arrives";
    }
}

} // namespace
} // namespace ovtest
