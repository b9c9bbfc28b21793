#pragma once
// The "Vista社区(&I)" menu: ten category menus of fixed sites and friend-link slots.

#include "browser/FriendLinks.h"

#include <QObject>

#include <array>
#include <vector>

class QAction;
class QMenu;

namespace ov {

class SiteMenus : public QObject {
    Q_OBJECT
public:
    // Fills `menu`; `makerSite` and `makerForum` are the publisher's sites (scheme and host).
    SiteMenus(QMenu *menu, const QString &makerSite, const QString &makerForum, QObject *parent);

    // Reads "FriendLink.flk" from the application folder and fills the slots. Once per run: a second
    // call changes nothing, so no link is ever listed twice.
    void LoadFriendLinks(const QString &appDir);
    const std::vector<TFriendLink> &FriendLinks() const { return FriendLinks_; }
    // The slot actions of a category, in number order.
    const std::vector<QAction *> &Slots(int category) const { return slots_[static_cast<size_t>(category)]; }

signals:
    void OpenAddress(const QString &url);

private:
    void FillFriendLinkMenus();
    void SetLinkButton(QAction *button, const QString &name, const QString &url);

    std::vector<TFriendLink> FriendLinks_;
    std::array<std::vector<QAction *>, 10> slots_;
    CategorySlots state_;
    bool loaded_ = false;
};

} // namespace ov
