#pragma once
// Where each row of the directory goes in the three lists, worked out once from all rows.

#include "directory/Database.h"

#include <QString>

#include <array>
#include <vector>

namespace ov {

// Rows are named by their position in the row list.
struct DirectoryLayout {
    struct Category {
        size_t row;
        std::vector<size_t> pages;
    };
    // The pages under the first list's two groups, "文章" and "软件".
    std::array<std::vector<size_t>, 2> vista;
    // The categories of the second and the third list, each with its pages.
    std::array<std::vector<Category>, 2> categories;
};

// Every row lands at most once, under its one parent: group rows (OV_ParentID 1, 2, 11, 12) in their
// group, any other row under the first category whose OV_Index is its OV_ParentID, or nowhere. So a
// category is never its own child and a shared index never repeats rows. Linear in the number of rows.
DirectoryLayout LayOutDirectory(const std::vector<TListNode> &rows);

// Why the lists hold no entries; the directory is then fetched from the server.
enum class DirectoryGap { Unreadable, Empty };

// What each list says in place of entries: why it is empty, and that the directory is on its way.
QString EmptyListNote(DirectoryGap gap);

} // namespace ov
