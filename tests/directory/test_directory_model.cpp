// The directory model over a real database file, without a display: its shape, its roles, readings
// of a refresh, loads that overlap, and the checks of QAbstractItemModelTester throughout.

#include "tools/directory/DirectoryFile.h"
#include "SampleDirectory.h"
#include "directory/DirectoryModel.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace ov;

namespace {

QString U(const char16_t *s) { return QString::fromUtf16(s); }
using R = CountHealth::Reading;

class Model : public testing::Test {
protected:
    void Write(const std::vector<TListNode> &rows, bool upper = false)
    {
        db.Close(); // the exchange of a file, as a download does it
        QDir().mkpath(app.File("data"));
        tools::WriteDirectoryFile(app.File("data/Orvane.dat"), rows, upper);
        db.Reopen();
    }
    // Loads and waits for the lists to be shown; whether they could be read.
    bool Load()
    {
        QSignalSpy loaded(&model, &DirectoryModel::Loaded);
        model.ReloadDirLists();
        EXPECT_TRUE(model.IsLoading());
        EXPECT_TRUE(ovtest::WaitUntil([&] { return !model.IsLoading(); }, 15000));
        return loaded.count() == 1;
    }
    // The captions of a list, children indented under their entries, rises after them.
    QStringList Outline(int list)
    {
        QStringList out;
        const QModelIndex root = model.ListRoot(list);
        for (int i = 0; i < model.rowCount(root); ++i) {
            const QModelIndex top = model.index(i, 0, root);
            out << Shown(top);
            for (int j = 0; j < model.rowCount(top); ++j)
                out << QStringLiteral("  ") + Shown(model.index(j, 0, top));
        }
        return out;
    }
    static QString Shown(const QModelIndex &at)
    {
        return at.data().toString() + IncreaseMark(at.data(DirectoryModel::RiseRole).toInt());
    }
    std::map<qint32, qint32> Stored()
    {
        std::map<qint32, qint32> counts;
        for (const TListNode &r : db.ReadAllRows())
            counts[r.id] = r.URLCount;
        return counts;
    }

    ovtest::TempDir app;
    TDM db{app.Path()};
    DirectoryModel model{db};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

const std::vector<TListNode> kRows = ovtest::SampleDirectory();

TEST_F(Model, ListsTakeTheShapeOfTheTable)
{
    for (bool upper : {false, true}) {
        Write(kRows, upper);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Outline(0), (QStringList{U(u"文章(10)"), QStringLiteral("  Tips(4)"), QStringLiteral("  Tricks (beta)(6)"),
                                           U(u"软件(0)")}))
            << "upper-case columns: " << upper;
        EXPECT_EQ(Outline(1),
                  (QStringList{U(u"系统(9)"), QStringLiteral("  XP(2)"), QStringLiteral("  Linux(3)"), U(u"空分类(5)")}))
            << "a category shows its own count, not its pages' sum";
        EXPECT_EQ(Outline(2), QStringList{U(u"同号分类(1)")}) << "pages stay under the first of a shared index";
        const QModelIndex xp = model.IndexOf(3);
        EXPECT_EQ(xp.data(DirectoryModel::AddressRole).toString(), QStringLiteral("http://s/xp"));
        EXPECT_EQ(xp.data(DirectoryModel::RowIdRole), QVariant(3));
        EXPECT_EQ(xp.data(DirectoryModel::NameRole).toString(), QStringLiteral("XP"));
        EXPECT_EQ(xp.parent(), model.IndexOf(1));
        const QModelIndex articles = model.index(0, 0, model.ListRoot(0));
        EXPECT_EQ(model.KeyOf(articles), VistaGroupKey(kVistaArticles));
        EXPECT_EQ(model.IndexOf(VistaGroupKey(kVistaSoftware)).data().toString(), U(u"软件(0)"));
        EXPECT_FALSE(articles.data(DirectoryModel::RowIdRole).isValid()) << "a group has no row";
        EXPECT_EQ(articles.data(DirectoryModel::AddressRole).toString(), QString());
        EXPECT_FALSE(model.IndexOf(9).isValid()) << "a row without a parent is not listed";
    }
}

TEST_F(Model, EveryRowIsListedOnceUnderItsOneParent)
{
    // Categories that carry their own group as index, and an index shared by two categories.
    std::vector<TListNode> rows;
    qint32 id = 0;
    for (int i = 0; i < 200; ++i) {
        const qint32 group = i % 2 ? kSoftwareCategories : kArticleCategories;
        rows.push_back({++id, group, group, QStringLiteral("Self %1").arg(id), QStringLiteral("http://s/%1").arg(id), 1});
    }
    rows.push_back({++id, kArticleCategories, 900, QStringLiteral("First"), QStringLiteral("http://s/first"), 1});
    rows.push_back({++id, kSoftwareCategories, 900, QStringLiteral("Second"), QStringLiteral("http://s/second"), 1});
    rows.push_back({++id, 900, 0, QStringLiteral("Page"), QStringLiteral("http://s/page"), 1});
    rows.push_back({++id, kVistaArticles, kVistaArticles, QStringLiteral("Tip"), QStringLiteral("http://s/tip"), 1});
    Write(rows);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(0).size(), 3) << "two groups and the tip";
    EXPECT_EQ(Outline(1).size(), 102) << "100 categories, First, and its page";
    EXPECT_EQ(Outline(2).size(), 101) << "100 categories and Second";
    EXPECT_EQ(model.IndexOf(id - 1).parent().data().toString(), QStringLiteral("First(1)"));
}

// Readings of a refresh find their rows; a category takes its pages' sum when its entry is done; the
// rises and stale marks follow the count store, which outlives the model.
TEST_F(Model, ReadingsSetCountsRisesAndStaleMarks)
{
    Write({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
           {3, 1, 0, QStringLiteral("News"), QStringLiteral("http://s/news"), 7},
           {1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 0},
           {4, 300, 0, QStringLiteral("P1"), QStringLiteral("http://s/p1"), 1}});
    ASSERT_TRUE(Load());
    model.ApplyReading({2, 10, R::Good});
    model.ApplyReading({3, 5, R::Good});
    model.ApplyReading({4, 3, R::Good});
    EXPECT_EQ(Outline(0), (QStringList{U(u"文章(11)"), QStringLiteral("  Tips(10)"), QStringLiteral("  News(5)"), U(u"软件(0)")}))
        << "the first reading is where a rise starts; an entry keeps its count until it is done";
    EXPECT_EQ(Outline(1), (QStringList{QStringLiteral("Cat(0)"), QStringLiteral("  P1(3)")}));
    for (const EntryKey done : {VistaGroupKey(kVistaArticles), 1})
        model.EntryDone(done);
    EXPECT_EQ(Outline(0).first(), U(u"文章(15)"));
    EXPECT_EQ(Outline(1).first(), QStringLiteral("Cat(3)"));

    model.ApplyReading({2, 22, R::Good});
    model.ApplyReading({3, 8, R::Good});
    model.EntryDone(VistaGroupKey(kVistaArticles));
    EXPECT_EQ(Outline(0).mid(0, 3), (QStringList{U(u"文章(30)+15"), QStringLiteral("  Tips(22)+12"), QStringLiteral("  News(8)+3")}));
    model.Opened(model.IndexOf(2));
    EXPECT_EQ(Outline(0).mid(0, 2), (QStringList{U(u"文章(30)+3"), QStringLiteral("  Tips(22)")})) << "opened: seen";

    struct Case {
        const char *name;
        PageReading reading;
        const char *shown;
        bool stale;
    };
    const Case cases[] = {
        {"a failed page keeps its count, stale", {3, 0, R::Failed}, "News(8)+3", true},
        {"a page without the marker shows its 0, stale, with its rise", {3, 0, R::MarkerLost}, "News(0)+3", true},
        {"a good reading clears the mark", {3, 9, R::Good}, "News(9)+4", false},
    };
    // the tip names the time of the last good reading, not of the failure
    const QDateTime goodAt(QDate(2026, 12, 2), QTime(9, 30)), failedAt = goodAt.addDays(3);
    QDateTime now = goodAt;
    model.SetClock([&now] { return now; });
    model.ApplyReading({3, 8, R::Good});
    now = failedAt;
    for (const Case &c : cases) {
        model.ApplyReading(c.reading);
        const QModelIndex news = model.IndexOf(3);
        EXPECT_EQ(Shown(news), QLatin1String(c.shown)) << c.name;
        EXPECT_EQ(news.data(DirectoryModel::StaleRole).toBool(), c.stale) << c.name;
        EXPECT_EQ(news.data(Qt::ToolTipRole).toString(), c.stale ? U(u"上次成功：2026-12-02 09:30") : QString()) << c.name;
    }
    model.ApplyReading({99, 1, R::Good}); // no longer listed: nothing to show it on
    model.SaveHealth();
    // the store is written on a worker, the window going on meanwhile
    ASSERT_TRUE(ovtest::WaitUntil([&] {
        CountHealth saved(app.File("data/CountHealth.txt"));
        saved.Load();
        const CountHealth::Entry *news = saved.Find(3);
        return news && news->lastGood == 9;
    }, 15000));

    DirectoryModel again(db);
    QSignalSpy loaded(&again, &DirectoryModel::Loaded);
    again.ReloadDirLists();
    ASSERT_TRUE(ovtest::WaitUntil([&] { return loaded.count() == 1; }, 15000));
    EXPECT_EQ(Shown(again.IndexOf(3)), QStringLiteral("News(7)+4")) << "the store outlives the model; the count is the file's";
    EXPECT_EQ(Shown(again.IndexOf(VistaGroupKey(kVistaArticles))), U(u"文章(11)+4")) << "a loaded group sums its pages' rises";
}

// A load runs on a worker: what a refresh reads meanwhile lands on the rows of the directory that comes,
// the latest of several loads wins, and a directory that cannot be read leaves only a note.
// What a full refresh wrote at once shows as the same readings do one by one, and every row it changed
// lies in a change the views were told of: the views hear of runs of rows, not of each row.
TEST_F(Model, EntriesWrittenAtOnceShowAsReadingsDoAndEveryChangedRowIsAnnounced)
{
    Write(kRows);
    ASSERT_TRUE(Load());
    std::vector<std::pair<QModelIndex, QModelIndex>> told;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex &from, const QModelIndex &to) { told.emplace_back(from, to); });
    model.ApplyEntries({{VistaGroupKey(kVistaArticles), {}, {{2, 10, R::Good}, {5, 0, R::MarkerLost}}},
                        {1, {{3, 4}, {1, 7}}, {{3, 4, R::Good}, {7, 0, R::Failed}}},
                        {99, {}, {{99, 1, R::Good}}}}); // no longer listed: nothing to show it on
    EXPECT_EQ(Outline(0), (QStringList{U(u"文章(10)"), QStringLiteral("  Tips(10)"), QStringLiteral("  Tricks (beta)(0)"),
                                       U(u"软件(0)")}));
    EXPECT_EQ(Outline(1), (QStringList{U(u"系统(7)"), QStringLiteral("  XP(4)"), QStringLiteral("  Linux(3)"), U(u"空分类(5)")}))
        << "a failed page keeps its count";
    for (const qint32 id : {5, 7})
        EXPECT_TRUE(model.IndexOf(id).data(DirectoryModel::StaleRole).toBool()) << id;
    const QModelIndex changed[] = {model.IndexOf(VistaGroupKey(kVistaArticles)), model.IndexOf(2), model.IndexOf(5),
                                   model.IndexOf(1), model.IndexOf(3), model.IndexOf(7)};
    for (const QModelIndex &row : changed) {
        const bool announced = std::any_of(told.begin(), told.end(), [&](const auto &range) {
            return range.first.parent() == row.parent() && range.first.row() <= row.row() && row.row() <= range.second.row();
        });
        EXPECT_TRUE(announced) << row.data().toString().toStdString();
    }
    EXPECT_LE(told.size(), 4u) << "a run of rows is told once, not row by row";
}

// Counts a refused write kept, against other readings of the same rows: a category's own page read alone,
// its pages and their sum read by a full refresh, a Vista group's one page read by either. Whatever was
// refused or written, in whatever order: once the kept counts are written, the file and the lists hold
// the reading asked for last, and agree.
TEST_F(Model, KeptCountsEndOnTheReadingAskedForLast)
{
    const std::vector<TListNode> rows = {
        {1, kArticleCategories, 300, QStringLiteral("Cat"), QStringLiteral("http://s/cat"), 9},
        {2, 300, 0, QStringLiteral("A"), QStringLiteral("http://s/a"), 4},
        {3, 300, 1, QStringLiteral("B"), QStringLiteral("http://s/b"), 5},
        {4, kVistaArticles, 0, QStringLiteral("Tip"), QStringLiteral("http://s/tip"), 6},
    };
    const auto alone = [](EntryKey key, qint32 n, quint64 stamp) {
        return EntryCounts{key, {{key, n}}, {{key, n, R::Good, stamp}}};
    };
    const auto walk = [](quint64 stamp) {
        return EntryCounts{1, {{2, 10}, {3, 20}, {1, 30}}, {{2, 10, R::Good, stamp}, {3, 20, R::Good, stamp + 1}}};
    };
    const EntryCounts group{VistaGroupKey(kVistaArticles), {{4, 11}}, {{4, 11, R::Good, 1}}};
    struct Step {
        bool refused;
        EntryCounts counts;
    };
    const struct {
        const char *order;
        std::vector<Step> steps;
        std::map<EntryKey, qint32> shown; // and in the file, for those with a row
    } cases[] = {
        {"the category alone refused, a later full refresh written", {{true, alone(1, 77, 1)}, {false, walk(2)}},
         {{1, 30}, {2, 10}, {3, 20}}},
        {"a full refresh refused, the category alone written later", {{true, walk(1)}, {false, alone(1, 77, 3)}},
         {{1, 77}, {2, 10}, {3, 20}}},
        {"the category alone refused, then a full refresh asked for before it", {{true, alone(1, 77, 3)}, {true, walk(1)}},
         {{1, 77}, {2, 10}, {3, 20}}},
        {"a full refresh refused, then the category alone asked for later", {{true, walk(1)}, {true, alone(1, 77, 3)}},
         {{1, 77}, {2, 10}, {3, 20}}},
        {"the category alone refused, then a later full refresh", {{true, alone(1, 77, 1)}, {true, walk(2)}},
         {{1, 30}, {2, 10}, {3, 20}}},
        {"the category alone, refused, is the count shown after", {{true, alone(1, 77, 1)}}, {{1, 77}, {2, 4}, {3, 5}}},
        {"a Vista group's page refused, then read alone later", {{true, group}, {true, alone(4, 12, 2)}},
         {{VistaGroupKey(kVistaArticles), 12}, {4, 12}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        Write(rows);
        ASSERT_TRUE(Load());
        UnwrittenCounts kept;
        for (const Step &step : c.steps) {
            if (step.refused) {
                kept.KeepNewest({step.counts});
                continue;
            }
            db.SaveUrlCounts(step.counts.rows);
            if (step.counts.WritesSum())
                model.ApplyEntries({step.counts}); // as a full refresh posts what it wrote
            else
                model.ApplyReading(step.counts.pages.front()); // as one entry's refresh does
        }
        model.ApplyEntries(kept.WriteTo(db, [this](EntryKey key) { return model.ShownReading(key); }));
        const std::map<qint32, qint32> stored = Stored();
        for (const auto &[key, count] : c.shown) {
            EXPECT_EQ(model.IndexOf(key).data(DirectoryModel::CountRole).toInt(), count) << key;
            if (key > 0) {
                EXPECT_EQ(stored.at(key), count) << key;
            }
        }
    }
}

TEST_F(Model, LoadsThatOverlapReadingsAndExchangesEndOnTheLatest)
{
    Write({{2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
           {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6}});
    ASSERT_TRUE(Load());
    // the rows come back behind a new one
    Write({{1, 1, 0, QStringLiteral("New"), QStringLiteral("http://s/new"), 3},
           {2, 1, 0, QStringLiteral("Tips"), QStringLiteral("http://s/tips"), 4},
           {5, 1, 0, QStringLiteral("Tricks"), QStringLiteral("http://s/tricks"), 6}});
    model.ReloadDirLists();
    model.ApplyReading({2, 21, R::Good});
    model.ApplyReading({5, 8, R::Good});
    model.EntryDone(VistaGroupKey(kVistaArticles));
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !model.IsLoading(); }, 15000));
    EXPECT_EQ(Outline(0).mid(0, 4), (QStringList{U(u"文章(32)"), QStringLiteral("  New(3)"), QStringLiteral("  Tips(21)"),
                                                 QStringLiteral("  Tricks(8)")}));

    QSignalSpy loaded(&model, &DirectoryModel::Loaded);
    QSignalSpy unreadable(&model, &DirectoryModel::Unreadable);
    model.ReloadDirLists();
    ovtest::DamageDirectory(db);
    model.ReloadDirLists(); // supersedes the first
    ASSERT_TRUE(ovtest::WaitUntil([&] { return !model.IsLoading(); }, 15000));
    EXPECT_EQ(loaded.count() + unreadable.count(), 1) << "only the latest load is shown";
    ASSERT_EQ(unreadable.count(), 1);
    for (int list = 0; list < 3; ++list) {
        EXPECT_EQ(Outline(list), QStringList{U(u"目录数据缺失或已损坏，目录正在从服务器下载…")});
        EXPECT_EQ(model.flags(model.index(0, 0, model.ListRoot(list))), Qt::NoItemFlags) << "the note cannot be chosen";
    }
    EXPECT_TRUE(model.RefreshPlan().empty()) << "nothing of the old lists stays to be refreshed";
    model.ApplyReading({2, 30, R::Good}); // a refresh that was under way finds nothing

    Write(kRows);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Outline(1).first(), U(u"系统(9)"));
}

// Rows are found by id through a table when ids are about as many as rows, else through a hash: both
// find every listed row, none that is not listed, and give names and addresses back as the file has them.
TEST_F(Model, RowsAreFoundByIdHoweverWidelyTheIdsSpread)
{
    struct Case {
        const char *name;
        std::vector<qint32> ids; // a category, then its pages
        bool table;
    };
    const Case cases[] = {
        {"numbered from 1", {1, 2, 3, 4}, true},
        {"gaps within reach", {1, 50, 700, 1000}, true},
        {"spread to the top of the range", {7, 1000000, 2000000000, 2147483647}, false},
    };
    for (const Case &c : cases) {
        std::vector<TListNode> rows = {{c.ids[0], kArticleCategories, 300, U(u"分类"), QStringLiteral("http://s/c"), 0}};
        for (size_t i = 1; i < c.ids.size(); ++i)
            rows.push_back({c.ids[i], 300, 0, U(u"页 ") + QString::number(i), U(u"http://s/页?") + QString::number(i),
                            static_cast<qint32>(i)});
        Write(rows);
        ASSERT_TRUE(Load()) << c.name;
        for (size_t i = 1; i < rows.size(); ++i) {
            const QModelIndex page = model.IndexOf(rows[i].id);
            ASSERT_TRUE(page.isValid()) << c.name << " " << rows[i].id;
            EXPECT_EQ(page.data(DirectoryModel::RowIdRole), QVariant(rows[i].id)) << c.name;
            EXPECT_EQ(page.data(DirectoryModel::NameRole).toString(), rows[i].Name) << c.name;
            EXPECT_EQ(page.data(DirectoryModel::AddressRole).toString(), rows[i].URL) << c.name;
            EXPECT_EQ(page.parent(), model.IndexOf(c.ids[0])) << c.name;
        }
        for (const qint32 absent : {0, -5, 5, 999999, 1001, 2147483646})
            EXPECT_FALSE(model.IndexOf(absent).isValid()) << c.name << " " << absent;
        EXPECT_EQ(model.IndexOf(c.ids[0]).data().toString(), U(u"分类(0)")) << c.name;
        NodeLookup lookup;
        std::vector<DirectoryNode> nodes(c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i)
            nodes[i].id = c.ids[i];
        lookup.Build(nodes);
        EXPECT_EQ(lookup.IsTable(), c.table) << c.name;
    }
}

TEST_F(Model, TheRefreshPlanHoldsEveryEntryWithPagesInListOrder)
{
    Write(kRows);
    ASSERT_TRUE(Load());
    const std::vector<RefreshTop> plan = model.RefreshPlan();
    ASSERT_EQ(plan.size(), 2u) << "the software group and the empty category have no pages";
    EXPECT_EQ(plan[0].key, VistaGroupKey(kVistaArticles));
    EXPECT_FALSE(plan[0].hasRow);
    ASSERT_EQ(plan[0].children.size(), 2u);
    EXPECT_EQ(plan[0].children[1].rowId, 5);
    EXPECT_EQ(plan[0].children[1].address, QStringLiteral("http://s/tricks"));
    EXPECT_EQ(plan[0].children[1].caption, QStringLiteral("Tricks (beta)(6)"));
    EXPECT_EQ(plan[1].key, 1);
    EXPECT_TRUE(plan[1].hasRow);
    EXPECT_EQ(plan[1].children.size(), 2u);
}

} // namespace
