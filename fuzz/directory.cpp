// A directory file passes the check or is refused without fault; one that passes reads and lays out
// with every row at most once and no category inside itself. The file is either the input's own bytes,
// or (the input's last byte says which) one made by the publishers' tool from rows the input gives and
// then damaged at a few places the input picks: mutated raw bytes seldom stay a database the row
// reader gets to, while a made file always is one, and reads back the rows it was made from unless it
// was damaged. The rest of the input is read as rows directly, to reach the layout with shapes no
// valid file would take long to find.

#include "directory/Database.h"
#include "directory/DirectoryLayout.h"
#include "tools/directory/DirectoryFile.h"
#include "FuzzSupport.h"

#include <QDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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

const qint32 kGroups[] = {ov::kVistaArticles, ov::kVistaSoftware, ov::kArticleCategories, ov::kSoftwareCategories, 5, 6};

std::vector<ov::TListNode> MadeRows(FuzzedDataProvider &in)
{
    std::vector<ov::TListNode> rows(in.ConsumeIntegralInRange<size_t>(0, 40));
    for (size_t i = 0; i < rows.size(); ++i) {
        ov::TListNode &row = rows[i];
        row.id = static_cast<qint32>(i) + 1; // the key: unique in any file
        row.ParentID = in.ConsumeBool() ? in.PickValueInArray(kGroups) : in.ConsumeIntegral<qint32>();
        row.Index = in.ConsumeIntegralInRange<qint32>(-2, 60);
        row.Name = QString::fromStdString(in.ConsumeRandomLengthString(24));
        row.URL = QString::fromStdString(in.ConsumeRandomLengthString(48));
        row.URLCount = in.ConsumeIntegral<qint32>();
    }
    return rows;
}

// Everything but the texts, which the file keeps in its own encoding.
bool SameShape(const std::vector<ov::TListNode> &a, const std::vector<ov::TListNode> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ov::TListNode &x, const ov::TListNode &y) {
        return x.id == y.id && x.ParentID == y.ParentID && x.Index == y.Index && x.URLCount == y.URLCount;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString app = ovfuzz::Scratch();
    QDir().mkpath(app + QStringLiteral("data"));
    const QString path = app + QStringLiteral("data/Orvane.dat");
    QFile::remove(path + QStringLiteral("-journal"));
    const bool made = in.ConsumeBool();
    std::vector<ov::TListNode> madeRows;
    bool damaged = false;
    if (made) {
        madeRows = MadeRows(in);
        ov::tools::WriteDirectoryFile(path, madeRows, in.ConsumeBool());
        QFile file(path);
        OV_FUZZ_CHECK(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const QByteArray whole = bytes;
        for (int n = in.ConsumeIntegralInRange(0, 3); n > 0 && !bytes.isEmpty(); --n)
            bytes[in.ConsumeIntegralInRange<qsizetype>(0, bytes.size() - 1)] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
        damaged = bytes != whole;
        ovfuzz::Store(path, bytes);
    } else {
        const std::string file = in.ConsumeRandomLengthString(1 << 16);
        ovfuzz::Store(path, QByteArray(file.data(), qsizetype(file.size())));
    }
    const bool passes = ov::IsDirectoryFile(path);
    OV_FUZZ_CHECK(passes || !made || damaged);
    if (passes) {
        try {
            ov::TDM db(app);
            const std::vector<ov::TListNode> rows = db.ReadAllRows();
            OV_FUZZ_CHECK(!made || damaged || SameShape(rows, madeRows));
            CheckLayout(rows);
        } catch (const ov::DatabaseError &) {
            // a file that passes the quick check may still fail a read; refusing it is the sound answer
            OV_FUZZ_CHECK(!made || damaged);
        }
    }

    std::vector<ov::TListNode> rows;
    while (in.remaining_bytes() >= 2) {
        ov::TListNode row;
        row.ParentID = in.PickValueInArray(kGroups);
        row.Index = in.PickValueInArray(kGroups);
        rows.push_back(row);
    }
    CheckLayout(rows);
    return 0;
}
