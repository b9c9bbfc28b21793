// Filling the directory lists and refreshing their counts, each beside the plain work underneath it:
// the same rows read with the SQLite API, and the same pages fetched one after another with libcurl.
// Needs a display (bench/run.sh provides one).

#include "CountRefresh.h"
#include "DirectoryFile.h"
#include "DirectoryPanel.h"
#include "HttpClient.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include "WebServer.h"
#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace {

// 20,000 rows: 40 categories in each tree with 240 pages each, and 400 Vista pages.
std::vector<ov::TListNode> LargeDirectory(int pagesPerCategory, int categories, const QString &site)
{
    std::vector<ov::TListNode> rows;
    qint32 id = 0;
    for (int v = 0; v < 400 && pagesPerCategory > 20; ++v)
        rows.push_back({++id, 1 + v % 2, 0, QStringLiteral("Vista %1").arg(v), site + QStringLiteral("/p"), 1});
    for (int c = 0; c < categories; ++c) {
        const qint32 index = 1000 + c;
        rows.push_back({++id, c % 2 ? 12 : 11, index, QStringLiteral("Category %1").arg(c), site + QStringLiteral("/p"), 0});
        for (int p = 0; p < pagesPerCategory; ++p)
            rows.push_back({++id, index, 0, QStringLiteral("Page %1").arg(id), site + QStringLiteral("/p%1").arg(id), 3});
    }
    return rows;
}

struct Folder {
    QTemporaryDir dir;
    QString App() const { return dir.path() + QLatin1Char('/'); }
    explicit Folder(const std::vector<ov::TListNode> &rows)
    {
        QDir().mkpath(App() + QStringLiteral("data"));
        ov::tools::WriteDirectoryFile(App() + QStringLiteral("data/Orvane.dat"), rows);
    }
};

// The plain work under a fill: every row read with the SQLite API, its texts and numbers touched.
qint64 PlainSqliteRead(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "select * from OV_Info", -1, &s, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        sum += sqlite3_column_int(s, 5) + sqlite3_column_bytes(s, 3) + sqlite3_column_bytes(s, 4);
    sqlite3_finalize(s);
    return sum;
}

sqlite3 *OpenPlain(const Folder &folder)
{
    sqlite3 *db = nullptr;
    sqlite3_open((folder.App() + QStringLiteral("data/Orvane.dat")).toUtf8().constData(), &db);
    return db;
}

// The longest time the event loop went unserved while the fill ran: a zero timer fires on every turn.
class StallMeter {
public:
    StallMeter()
    {
        QObject::connect(&tick_, &QTimer::timeout, [this] { Turn(); });
        tick_.start(0);
        clock_.start();
    }
    void Turn()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    double LongestMs() const { return double(longest_) / 1e6; }

private:
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

// Loading the lists as the program does (the rows read, the lists built and marked from the count
// store), with its floor measured in the same run:
// floor_ms is a plain read of the same rows, ratio the fill's time over it, stall_ms the longest time
// the event loop waited during any fill.
void BM_FillDirLists(benchmark::State &state)
{
    Folder folder(LargeDirectory(240, 80, QStringLiteral("http://127.0.0.1:9")));
    ov::TDM db(folder.App());
    QLabel status;
    ov::DirectoryPanel panel(db, &status, nullptr);
    sqlite3 *plain = OpenPlain(folder);
    qint64 fillNs = 0, floorNs = 0;
    double stallMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        clock.start();
        benchmark::DoNotOptimize(PlainSqliteRead(plain));
        floorNs += clock.nsecsElapsed();
        StallMeter stalls;
        state.ResumeTiming();
        clock.start();
        panel.LoadDirectory();
        stalls.Turn(); // the time from the last turn to the end of the fill
        fillNs += clock.nsecsElapsed();
        stallMs = std::max(stallMs, stalls.LongestMs());
    }
    sqlite3_close(plain);
    const double n = double(state.iterations());
    state.counters["rows"] = static_cast<double>(panel.DirRows().size());
    state.counters["fill_ms"] = double(fillNs) / n / 1e6;
    state.counters["floor_ms"] = double(floorNs) / n / 1e6;
    state.counters["ratio"] = double(fillNs) / double(floorNs);
    state.counters["stall_ms"] = stallMs;
}
BENCHMARK(BM_FillDirLists)->Unit(benchmark::kMillisecond);

// The pages of closed categories are made when they are opened: "展开" after a load makes all of them.
void BM_OpenAllCategories(benchmark::State &state)
{
    Folder folder(LargeDirectory(240, 80, QStringLiteral("http://127.0.0.1:9")));
    ov::TDM db(folder.App());
    QLabel status;
    ov::DirectoryPanel panel(db, &status, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        panel.LoadDirectory();
        state.ResumeTiming();
        panel.ExpandAll();
    }
}
BENCHMARK(BM_OpenAllCategories)->Unit(benchmark::kMillisecond);

void BM_PlainSqliteRead(benchmark::State &state)
{
    Folder folder(LargeDirectory(240, 80, QStringLiteral("http://127.0.0.1:9")));
    sqlite3 *db = OpenPlain(folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSqliteRead(db));
    sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteRead)->Unit(benchmark::kMillisecond);

// A loopback server whose every page states a count.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    PageServer()
    {
        server.Get(R"(/p\d*)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;17&nbsp;</td>", "text/html");
        });
        ov::tools::ServeLikeAWebServer(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PageServer()
    {
        server.stop();
        thread.join();
    }
    QString Site() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

void BM_FullRefresh500Pages(benchmark::State &state)
{
    PageServer pages;
    Folder folder(LargeDirectory(20, 25, pages.Site())); // 25 categories of 20 pages
    ov::TDM db(folder.App());
    QLabel status;
    ov::DirectoryPanel panel(db, &status, nullptr);
    panel.ReadListNodes();
    panel.FillDirLists();
    for (auto _ : state) {
        panel.RefreshAll();
        // sleeps between events, as the program's own loop does: a polling loop would take a core from the refresh
        while (panel.CurrentRefresh())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_FullRefresh500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SequentialCurl500Pages(benchmark::State &state)
{
    PageServer pages;
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i)
            benchmark::DoNotOptimize(ov::HttpGetBytes(pages.Site() + QStringLiteral("/p%1").arg(i), {}));
    }
}
BENCHMARK(BM_SequentialCurl500Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    ov::HttpGlobalInit();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
