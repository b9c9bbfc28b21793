// A directory file of any bytes passes the check or is refused without fault; one that passes reads
// and lays out with every row at most once and no category inside itself. The second half of the
// input is read as rows directly, to reach the layout with shapes no valid file would take long to find.

#include "directory/Database.h"
#include "directory/DirectoryLayout.h"
#include "FuzzSupport.h"

#include <QDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

namespace {

void CheckLayout(const std::vector<ov::TListNode> &rows)
{
    const ov::DirectoryLayout l = ov::LayOutDirectory(rows);
    std::vector<int> seen(rows.size());
    auto place = [&](size_t r) {
        OV_FUZZ_CHECK(r < rows.size());
        OV_FUZZ_CHECK(++seen[r] == 1);
    };
    for (const auto &group : l.vista)
        for (size_t r : group)
            place(r);
    for (size_t list = 0; list < 2; ++list) {
        for (const auto &c : l.categories[list]) {
            place(c.row);
            OV_FUZZ_CHECK(rows[c.row].ParentID == (list == 0 ? ov::kArticleCategories : ov::kSoftwareCategories));
            for (size_t r : c.pages) {
                place(r);
                OV_FUZZ_CHECK(rows[r].ParentID == rows[c.row].Index);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string file = in.ConsumeRandomLengthString(1 << 16);
    const QString app = ovfuzz::Scratch();
    QDir().mkpath(app + QStringLiteral("data"));
    const QString path = app + QStringLiteral("data/Orvane.dat");
    QFile::remove(path + QStringLiteral("-journal"));
    ovfuzz::Store(path, QByteArray(file.data(), qsizetype(file.size())));
    if (ov::IsDirectoryFile(path)) {
        try {
            ov::TDM db(app);
            CheckLayout(db.ReadAllRows());
        } catch (const ov::DatabaseError &) {
            // a file that passes the quick check may still fail a read; refusing it is the sound answer
        }
    }

    const qint32 groups[] = {ov::kVistaArticles, ov::kVistaSoftware, ov::kArticleCategories, ov::kSoftwareCategories, 5, 6};
    std::vector<ov::TListNode> rows;
    while (in.remaining_bytes() >= 2) {
        ov::TListNode row;
        row.ParentID = in.PickValueInArray(groups);
        row.Index = in.PickValueInArray(groups);
        rows.push_back(row);
    }
    CheckLayout(rows);
    return 0;
}
