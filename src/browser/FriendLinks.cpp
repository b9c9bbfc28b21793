/*
 * Parses the friend-link text into records and spreads them over the per-category slot lists.
 * FillSlots runs CategoryOfKey and AddFriendLink over the records ParseFriendLinks yields,
 * converting name and address from GBK.
 */
#include "browser/FriendLinks.h"

#include "settings/Codec.h"

#include <algorithm>

namespace ov {

std::vector<TFriendLink> ParseFriendLinks(const QByteArray &raw)
{
    const qsizetype nul = raw.indexOf('\0');
    // Bytes from the first NUL on are ignored.
    const QByteArray text = nul < 0 ? raw : raw.left(nul);
    std::vector<TFriendLink> links;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = text.mid(pos, end - pos);
        // CR LF counts as one break; a lone CR or LF is one as well.
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        // A break at the very end moves pos past the text and ends the loop, so it adds no empty
        // record.
        pos = end + (crlf ? 2 : 1);
        if (std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }))
            continue; // a blank line holds no link
        const qsizetype first = line.indexOf(',');
        const QByteArray name = first < 0 ? QByteArray() : line.left(first);
        const QByteArray rest = first < 0 ? line : line.mid(first + 1);
        const qsizetype second = rest.indexOf(',');
        // The struct order is class, name, address: "Home,3,a,b" gives name "Home", class "3",
        // address "a,b"; "a,b" gives name "a", an empty class and address "b"; a line without a
        // comma is all address.
        links.push_back(TFriendLink{second < 0 ? QByteArray() : rest.left(second), name,
                                    second < 0 ? rest : rest.mid(second + 1)});
    }
    return links;
}

int CategoryOfKey(const QByteArray &key)
{
    // Only a single digit byte counts: "10" and " 3" give -1.
    return (key.size() == 1 && key[0] >= '0' && key[0] <= '9') ? key[0] - '0' : -1;
}

// Any category other than 4, even one out of range, gets ten.
int SlotCount(int category) { return category == 4 ? 15 : 10; }

bool AddFriendLink(std::vector<LinkSlot> &linkSlots, const QString &name, const QString &url)
{
    for (LinkSlot &slot : linkSlots) {
        if (slot.caption.isEmpty()) {
            slot.caption = name;
            slot.hint = url;
            slot.visible = true;
            return true;
        }
    }
    return false;
}

CategorySlots EmptySlots()
{
    CategorySlots categories;
    for (size_t c = 0; c < categories.size(); ++c)
        categories[c].resize(static_cast<size_t>(SlotCount(static_cast<int>(c))));
    return categories;
}

void FillSlots(CategorySlots &categories, const std::vector<TFriendLink> &links)
{
    for (const TFriendLink &link : links) {
        const int category = CategoryOfKey(link.LinkClass);
        // Links with other keys are dropped, and so is a link whose category is full, since the
        // false from AddFriendLink is not used.
        if (category >= 0)
            AddFriendLink(categories[static_cast<size_t>(category)], FromGbk(link.LinkName), FromGbk(link.LinkURL));
    }
}

} // namespace ov
