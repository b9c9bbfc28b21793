#pragma once
// The friend-link file "FriendLink.flk" and the rule that puts its links into the site menus' slots.

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace ov {

struct TFriendLink {
    QByteArray LinkClass; // category key as read; only "0".."9" select a category
    QByteArray LinkName;
    QByteArray LinkURL;
};

// One record per line (CR, LF or CR LF; a NUL byte ends the text): the name before the first comma,
// the key up to the second, the address after it, commas included. Nothing is trimmed. Blank lines
// (empty, or spaces and tabs only) are no records.
std::vector<TFriendLink> ParseFriendLinks(const QByteArray &text);

// The category a key selects, 0..9, or -1.
int CategoryOfKey(const QByteArray &key);

// Slots per category: fifteen for "4", ten for the others.
int SlotCount(int category);

struct LinkSlot {
    QString caption; // empty: free
    QString hint;    // the address it opens
    bool visible = false;
};

// Puts a link into the first slot without a caption; false when every slot has one. A link without a
// name leaves its slot uncaptioned, so the next link takes the same slot.
bool AddFriendLink(std::vector<LinkSlot> &linkSlots, const QString &name, const QString &url);

// The slots of the ten categories after the links were added in file order.
using CategorySlots = std::array<std::vector<LinkSlot>, 10>;
CategorySlots EmptySlots();
void FillSlots(CategorySlots &categories, const std::vector<TFriendLink> &links);

} // namespace ov
