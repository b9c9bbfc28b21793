/*
 * Places the rows in two passes: first every category row (OV_ParentID 11 or 12) is appended to
 * its list and its OV_Index is mapped to its place, then each other row goes to a Vista group or
 * under the category found through its OV_ParentID.
 */
#include "directory/DirectoryLayout.h"

#include <unordered_map>
#include <utility>

namespace ov {

DirectoryLayout LayOutDirectory(const std::vector<TListNode> &rows)
{
    DirectoryLayout layout;
    std::unordered_map<qint32, std::pair<size_t, size_t>> byIndex; // OV_Index -> (list, position) of its first category
    for (size_t i = 0; i < rows.size(); ++i) {
        const qint32 group = rows[i].ParentID;
        if (group != kArticleCategories && group != kSoftwareCategories)
            continue;
        auto &list = layout.categories[group == kArticleCategories ? 0 : 1];
        // try_emplace keeps the first category with a given index, so a later category with the
        // same index gets no pages.
        byIndex.try_emplace(rows[i].Index, group == kArticleCategories ? 0 : 1, list.size());
        list.push_back({i, {}});
    }
    // Pages are placed only after every category is known, so a page may come before its category
    // in `rows`.
    for (size_t i = 0; i < rows.size(); ++i) {
        switch (const qint32 parent = rows[i].ParentID) {
        case kVistaArticles: layout.vista[0].push_back(i); break;
        case kVistaSoftware: layout.vista[1].push_back(i); break;
        case kArticleCategories:
        case kSoftwareCategories: break;
        default:
            if (const auto found = byIndex.find(parent); found != byIndex.end())
                layout.categories[found->second.first][found->second.second].pages.push_back(i);
        }
    }
    return layout;
}

QString EmptyListNote(DirectoryGap gap)
{
    // Only the first half of the note depends on the gap; the second half is the same for both.
    const char16_t *why = gap == DirectoryGap::Empty ? u"目录中还没有条目，" : u"目录数据缺失或已损坏，";
    return QString::fromUtf16(why) + QString::fromUtf16(u"目录正在从服务器下载…");
}

} // namespace ov
