// The directory lists filled from a real database file, and their commands.

#include "DirectoryFile.h"
#include "DirectoryPanel.h"
#include "TempDir.h"
#include "TestServer.h"
#include "WaitUntil.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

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
        EXPECT_EQ(Outline(panel.tvArticle()),
                  (QStringList{U(u"系统(9)"), QStringLiteral("  XP(2)"), QStringLiteral("  Linux(3)"), U(u"空分类(5)")}));
        EXPECT_EQ(Outline(panel.tvSoft()),
                  (QStringList{U(u"同号分类(1)"), QStringLiteral("  XP(2)"), QStringLiteral("  Linux(3)")}));
        EXPECT_TRUE(panel.tvVista()->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(panel.tvVista()->topLevelItem(1)->isExpanded());
        EXPECT_FALSE(panel.tvArticle()->topLevelItem(0)->isExpanded());
        QTreeWidgetItem *xp = panel.tvArticle()->topLevelItem(0)->child(0);
        EXPECT_EQ(xp->text(1), QStringLiteral("http://s/xp"));
        EXPECT_EQ(xp->text(2), QStringLiteral("3"));
        EXPECT_EQ(panel.tvVista()->topLevelItem(0)->text(1), QString());
        EXPECT_EQ(panel.tvVista()->topLevelItem(0)->text(2), QString());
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
    EXPECT_EQ(expandedParents().first.size(), 3);
    EXPECT_TRUE(expandedParents().second.isEmpty());
    panel.findChild<QAction *>(QStringLiteral("blbtnCloseAll"))->trigger();
    EXPECT_TRUE(expandedParents().first.isEmpty());
    EXPECT_EQ(expandedParents().second.size(), 3);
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
    std::vector<TListNode> rows = {{2, 1, 0, QStringLiteral("Tips"), server.Url(QStringLiteral("/tips")), 4}};
    Load(rows);
    QSignalSpy enabled(panel.bbtnRefreshAllList(), &QAction::enabledChanged);
    panel.RefreshAll();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return panel.CurrentRefresh() == nullptr; }, 15000));
    EXPECT_EQ(Outline(panel.tvVista()).mid(0, 2), (QStringList{U(u"文章(21)"), QStringLiteral("  Tips(21)")}));
    ASSERT_EQ(enabled.count(), 2) << "disabled while it runs, enabled at its end";
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(enabled.at(1).at(0).toBool());
    EXPECT_TRUE(status.isHidden());
    EXPECT_EQ(status.text(), U(u"  正在更新  Tips(4)")) << "the status named the entry with its old count";
    EXPECT_EQ(db.ReadAllRows().front().URLCount, 21);
}

} // namespace
