/*
 * Tests SiteMenus on a plain QMenu. The menu gets ten category captions with one separator after
 * the third, and each category owns hidden slot actions. Named fixed actions emit OpenAddress with
 * their address. LoadFriendLinks reads FriendLink.flk from a folder, one name, category and
 * address per line. It shows one slot per named link in that category, and reloads only when the
 * earlier load found nothing. A slot's tooltip carries its address so that it displays as plain
 * text.
 */
#include "browser/SiteMenus.h"
#include "support/TempDir.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ov;

namespace {

TEST(SiteMenus, TenCategoriesWithFixedLinksAndHiddenSlots)
{
    QMenu menu;
    SiteMenus sites(&menu, QStringLiteral("http://maker"), QStringLiteral("http://forum"), nullptr);
    QStringList captions;
    for (QAction *a : menu.actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QString::fromUtf16(u"Vista主题网站"), QString::fromUtf16(u"Vista主题论坛"),
                                     QString::fromUtf16(u"Vista频道网站"), QStringLiteral("-"),
                                     QString::fromUtf16(u"IT类网站"), QString::fromUtf16(u"软件类网站"),
                                     QString::fromUtf16(u"音乐娱乐类网站"), QString::fromUtf16(u"生活类网站"),
                                     QString::fromUtf16(u"游戏类网站"), QString::fromUtf16(u"专业性网站"),
                                     QString::fromUtf16(u"其它类网站")}));
    for (int c = 0; c < 10; ++c) {
        // Category 4 has fifteen slots and every other category ten; all start hidden until friend
        // links fill them.
        EXPECT_EQ(static_cast<int>(sites.Slots(c).size()), c == 4 ? 15 : 10);
        for (QAction *slot : sites.Slots(c))
            EXPECT_FALSE(slot->isVisible());
    }
    QSignalSpy opened(&sites, &SiteMenus::OpenAddress);
    // Fixed actions are found by object name: the first two open the addresses passed to the
    // constructor, with a trailing slash added, and the third opens a built-in address.
    menu.findChild<QAction *>(QStringLiteral("bbTavrin"))->trigger();
    menu.findChild<QAction *>(QStringLiteral("dxBarButton23"))->trigger();
    menu.findChild<QAction *>(QStringLiteral("dxBarButton26"))->trigger();
    ASSERT_EQ(opened.count(), 3);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("http://maker/"));
    EXPECT_EQ(opened.at(1).at(0).toString(), QStringLiteral("http://forum/"));
    EXPECT_EQ(opened.at(2).at(0).toString(), QStringLiteral("http://tech.sina.com.cn/s/focus/vista/"));
}

TEST(SiteMenus, FriendLinksFillTheSlotsOnceAndOpenTheirAddresses)
{
    ovtest::TempDir app;
    QByteArray file;
    // Sixteen links for category 4, one more than its fifteen slots, so the last one finds no
    // slot.
    for (int i = 1; i <= 16; ++i)
        file += "soft" + QByteArray::number(i) + ",4,http://s" + QByteArray::number(i) + "/\r\n";
    // Two category-0 lines: one with no name, one with no address.
    file += ",0,http://nameless/\r\nempty,0,\r\n";
    ovtest::WriteAll(app.File("FriendLink.flk"), file);
    QMenu menu;
    SiteMenus sites(&menu, QStringLiteral("http://maker"), QStringLiteral("http://forum"), nullptr);
    sites.LoadFriendLinks(app.Path());
    sites.LoadFriendLinks(app.Path()); // a second load adds nothing
    // All 18 lines are kept in FriendLinks, including those that got no slot, and the repeated
    // load did not add them again.
    EXPECT_EQ(sites.FriendLinks().size(), 18u);
    QSignalSpy opened(&sites, &SiteMenus::OpenAddress);
    for (int i = 0; i < 15; ++i) {
        QAction *slot = sites.Slots(4)[static_cast<size_t>(i)];
        EXPECT_TRUE(slot->isVisible());
        EXPECT_EQ(slot->text(), QStringLiteral("soft%1").arg(i + 1));
        slot->trigger();
        EXPECT_EQ(opened.last().at(0).toString(), QStringLiteral("http://s%1/").arg(i + 1));
    }
    // the nameless link's slot was taken over by the next; a link without an address opens nothing
    QAction *first = sites.Slots(0)[0];
    EXPECT_EQ(first->text(), QStringLiteral("empty"));
    const int before = opened.count();
    first->trigger();
    EXPECT_EQ(opened.count(), before);
    // Only one category-0 slot was used, because the nameless line took none.
    EXPECT_FALSE(sites.Slots(0)[1]->isVisible());
}

TEST(SiteMenus, FriendLinkAddressesShowAsPlainTextTips)
{
    ovtest::TempDir app;
    // An address full of tags and an entity, so a tooltip that rendered markup would show
    // different text.
    const QByteArray address = "http://x/<b>bold</b>&amp;<img src=x>";
    ovtest::WriteAll(app.File("FriendLink.flk"), "tip,0," + address + "\r\n");
    QMenu menu;
    SiteMenus sites(&menu, QStringLiteral("http://maker"), QStringLiteral("http://forum"), nullptr);
    sites.LoadFriendLinks(app.Path());
    // what a tooltip shows: markup rendered when it looks like markup, else the text itself
    const QString tip = sites.Slots(0)[0]->toolTip();
    QTextDocument shown;
    shown.setHtml(tip);
    // Either way, the text a user sees must equal the raw address character for character.
    EXPECT_EQ((Qt::mightBeRichText(tip) ? shown.toPlainText() : tip).toStdString(), address.toStdString());
}

TEST(SiteMenus, MissingFileLeavesTheFixedLinksOnly)
{
    ovtest::TempDir app;
    QMenu menu;
    SiteMenus sites(&menu, QStringLiteral("http://maker"), QStringLiteral("http://forum"), nullptr);
    sites.LoadFriendLinks(app.Path());
    // Without the file there are no links at all.
    EXPECT_TRUE(sites.FriendLinks().empty());
    ovtest::WriteAll(app.File("FriendLink.flk"), "late,3,http://late/\n");
    sites.LoadFriendLinks(app.Path()); // nothing was loaded before, so this load still counts
    // The late line fills the first slot of category 3.
    EXPECT_TRUE(sites.Slots(3)[0]->isVisible());
}

} // namespace
