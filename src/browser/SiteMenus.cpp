/*
 * Builds the site menu from a static table of ten categories. Each category becomes a submenu of
 * fixed site actions followed by hidden slot actions, and every action reports its address through
 * OpenAddress. The number of slots per category comes from state_, which starts from EmptySlots().
 * Friend links read later from a file are laid into state_ by FillSlots, and each visible slot
 * then gets its caption, tooltip and visibility. Slot handlers read state_ when triggered, so a
 * filled slot opens its link without being reconnected.
 */
#include "browser/SiteMenus.h"

#include "platform/PlainToolTip.h"

#include <QAction>
#include <QFile>
#include <QMenu>

namespace ov {
namespace {

struct Site {
    const char *name;
    const char16_t *caption;
    const char *address; // null host: the publisher's site or forum, see below
};

struct Category {
    const char16_t *caption;
    const char *slotPrefix;
    std::vector<Site> sites;
};

// These markers are recognised by pointer identity, not by their text; see the constructor.
const char *const kMakerSite = "maker-site";
const char *const kMakerForum = "maker-forum";

// A function-local static, built on the first call and shared by every later call.
const std::array<Category, 10> &Categories()
{
    static const std::array<Category, 10> c = {{
        {u"Vista主题网站", "bbVista",
         {{"bbTavrin", u"Tavrin", kMakerSite},
          {"bbcnvista", u"Vista爱好者之家", "http://www.cnvista.com/"},
          {"bbVista123", u"Vista之家", "http://www.vista123.com/"}}},
        {u"Vista主题论坛", "bbVistabbs",
         {{"dxBarButton23", u"Tavrin论坛", kMakerForum},
          {"dxBarButton21", u"Vista中文网论坛 ", "http://bbs.vista.cn/"},
          {"dxBarButton24", u"远景论坛", "http://bbs.pcbeta.com/"}}},
        {u"Vista频道网站", "bbVistaChanne",
         {{"dxBarButton25", u"天极Vista频道", "http://vista.yesky.com/"},
          {"dxBarButton26", u"网易Vista频道", "http://tech.sina.com.cn/s/focus/vista/"},
          {"dxBarButton27", u"中关村Vista频道", "http://vista.zol.com.cn/"}}},
        {u"IT类网站", "bbIT",
         {{"bbYesky", u"天极网", "http://www.yesky.com/"},
          {"bbPConline", u"太平洋电脑网", "http://www.pconline.com.cn/"},
          {"bbeNet", u"eNet硅谷动力", "http://www.enet.com.cn/"}}},
        {u"软件类网站", "bbSoft",
         {{"bbSkycn", u"天空软件站", "http://www.skycn.com/"},
          {"dxBarButton3", u"华军软件园", "http://www.onlinedown.net/"},
          {"bbXdown", u"绿色软件联盟", "http://www.xdowns.com/"}}},
        {u"音乐娱乐类网站", "bbMuisc",
         {{"bb6621", u"天籁村", "http://www.6621.com/"},
          {"bbFeifa", u"星星音乐谷", "http://www.feifa.com/"},
          {"bb9Sky", u"九天音乐", "http://www.9sky.com/"}}},
        {u"生活类网站", "bbLife",
         {{"bb51", u"51个人空间", "http://www.51.com/"},
          {"bbIP", u"IP地址", "http://www.ip138.com/"},
          {"bbTaobao", u"淘宝网", "http://www.taobao.com/"}}},
        {u"游戏类网站", "bbGame",
         {{"bb17173", u"17173网游天下", "http://www.17173.com/"},
          {"bbChinaGame", u"中国游戏中心", "http://www.chinagames.net/"},
          {"bb52PK", u"52PK游戏", "http://www.52pk.com/"}}},
        {u"专业性网站", "bbPro",
         {{"bbCsdn", u"CSDN.NET", "http://www.csdn.net/"},
          {"bbFans", u"计算机爱好者", "http://www.cfan.com.cn/"},
          {"bbBaidu", u"百度", "http://www.baidu.com/"},
          {"bb5uShiTi", u"无忧试题网", "http://www.51test.net/"}}},
        {u"其它类网站", "bbOther",
         {{"bbaibaba", u"阿里巴巴", "http://china.alibaba.com/"},
          {"bbSoufun", u"搜房网", "http://www.soufun.com/"},
          {"bbYouNet", u"友人网", "http://www.younet.com/"}}},
    }};
    return c;
}

} // namespace

SiteMenus::SiteMenus(QMenu *menu, const QString &makerSite, const QString &makerForum, QObject *parent)
    : QObject(parent), state_(EmptySlots())
{
    for (size_t c = 0; c < Categories().size(); ++c) {
        const Category &category = Categories()[c];
        // A separator comes before the fourth category, after the first three.
        if (c == 3)
            menu->addSeparator();
        QMenu *sub = menu->addMenu(QString::fromUtf16(category.caption));
        for (const Site &site : category.sites) {
            // A pointer comparison: only entries holding these very constants are replaced by the
            // publisher's address with a trailing slash. Any other string is taken as the address
            // itself.
            const QString address = site.address == kMakerSite    ? makerSite + QLatin1Char('/')
                                  : site.address == kMakerForum ? makerForum + QLatin1Char('/')
                                                                : QString::fromLatin1(site.address);
            QAction *a = sub->addAction(QString::fromUtf16(site.caption));
            a->setObjectName(QLatin1String(site.name));
            // The tooltip repeats the caption; menus show it only because of setToolTipsVisible at
            // the end.
            a->setToolTip(a->text());
            connect(a, &QAction::triggered, this, [this, address] { emit OpenAddress(address); });
        }
        for (size_t n = 0; n < state_[c].size(); ++n) {
            QAction *slot = sub->addAction(QString());
            // Slot names run from 1, for example "bbIT1" and "bbIT2" for the fourth category.
            slot->setObjectName(QLatin1String(category.slotPrefix) + QString::number(n + 1));
            slot->setVisible(false);
            // OpenLinkButton: a slot opens the address it was given, if any
            connect(slot, &QAction::triggered, this, [this, c, n] {
                if (!state_[c][n].hint.isEmpty())
                    emit OpenAddress(state_[c][n].hint);
            });
            // slots_[c] is filled in the same order as state_[c], so index n names the same slot
            // in both.
            slots_[c].push_back(slot);
        }
    }
    menu->setToolTipsVisible(true);
}

void SiteMenus::SetLinkButton(QAction *button, const QString &name, const QString &url)
{
    button->setText(name);
    // The tooltip is the link's address, passed through PlainToolTip; the caption is the link's
    // name.
    button->setToolTip(PlainToolTip(url));
    button->setVisible(true);
}

void SiteMenus::LoadFriendLinks(const QString &appDir)
{
    // loaded_ is set only once a non-empty file is read, so a missing or empty file lets a later
    // call try again.
    if (loaded_)
        return;
    QFile file(appDir + QStringLiteral("FriendLink.flk"));
    if (!file.exists())
        return;
    // A file that exists but cannot be opened throws std::runtime_error naming the file.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    const QByteArray text = file.readAll();
    if (text.isEmpty())
        return;
    loaded_ = true;
    const auto links = ParseFriendLinks(text);
    // Links are appended to FriendLinks_. loaded_ makes this happen at most once per object.
    FriendLinks_.insert(FriendLinks_.end(), links.begin(), links.end());
    FillFriendLinkMenus();
}

void SiteMenus::FillFriendLinkMenus()
{
    FillSlots(state_, FriendLinks_);
    // Only slots marked visible are touched; the others keep the hidden, empty state set in the
    // constructor.
    for (size_t c = 0; c < state_.size(); ++c)
        for (size_t n = 0; n < state_[c].size(); ++n)
            if (state_[c][n].visible)
                SetLinkButton(slots_[c][n], state_[c][n].caption, state_[c][n].hint);
}

} // namespace ov
