// Loading the directory lists and refreshing their counts, each beside the plain work underneath it:
// the same rows read with the SQLite API, and the same pages fetched by one libcurl multi loop.
// Needs a display (bench/run.sh provides one).

#include "directory/CountRefresh.h"
#include "directory/DirectoryModel.h"
#include "directory/DirectoryPanel.h"
#include "platform/HttpClient.h"
#include "tools/directory/DirectoryFile.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWindow>

#include <benchmark/benchmark.h>
#include "tools/web_server/WebServer.h"
#include <curl/curl.h>
#include <glib.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

// `categories` categories, half in each tree, of `pagesPerCategory` pages each, and with more than 20
// pages a category 400 Vista pages.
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

// The plain work under a fill: every row read with the SQLite API, each of the six values a row holds
// fetched (the four numbers, and both texts with their lengths) and touched.
qint64 PlainSqliteRead(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "select * from OV_Info", -1, &s, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int number : {0, 1, 2, 5})
            sum += sqlite3_column_int(s, number);
        for (int text : {3, 4}) {
            const unsigned char *t = sqlite3_column_text(s, text);
            sum += sqlite3_column_bytes(s, text) + (t ? t[0] : 0);
        }
    }
    sqlite3_finalize(s);
    return sum;
}

sqlite3 *OpenPlain(const Folder &folder)
{
    sqlite3 *db = nullptr;
    sqlite3_open((folder.App() + QStringLiteral("data/Orvane.dat")).toUtf8().constData(), &db);
    return db;
}

// How long the window could not take input: the longest span from the window thread's return from
// poll() to its next poll(). Only inside poll() does the loop notice a click or a key; one that arrives
// as such a span begins waits for the whole of it, whether the thread computes, waits for a core or waits
// for a reply of the X server meanwhile, so all of that counts. A span covers what one turn of the loop
// dispatches, however many events that is; input is taken in the next turn, as the X events' source has
// the posted events' priority. Asleep in poll() the loop is ready: how soon the system wakes it is not
// the window's doing and does not count. (A 1 ms timer cannot tell this apart: it turns at most once a
// ms, so its gaps join turns that follow each other without a wait, and add the wake-up.) Read from
// glib's poll function, which the loop calls each turn, waiting or not: the dispatcher's awake and
// aboutToBlock signals cannot serve, as its glib flavour emits aboutToBlock before it dispatches and awake
// after. The CPU time is this thread's own within the longest span, so that the report says how much of
// it is the window's work.
class StallMeter {
public:
    StallMeter()
    {
        Q_ASSERT(!active_);
        active_ = this;
        previous_ = g_main_context_get_poll_func(g_main_context_default());
        g_main_context_set_poll_func(g_main_context_default(), &StallMeter::Poll);
        Woken();
    }
    ~StallMeter()
    {
        g_main_context_set_poll_func(g_main_context_default(), previous_);
        active_ = nullptr;
    }
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;
    // Ends the span running now: the work after the last turn of the loop counts too.
    void End() { Polling(); }
    // Whether the loop this meter reads is the one that ran: another dispatcher never calls glib's poll.
    static bool Readable()
    {
        return QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib");
    }
    double LongestMs() const { return double(longest_) / 1e6; }
    double LongestCpuMs() const { return double(longestCpu_) / 1e6; }

private:
    static gint Poll(GPollFD *fds, guint count, gint timeout)
    {
        active_->Polling();
        const gint ready = active_->previous_(fds, count, timeout);
        active_->Woken();
        return ready;
    }
    void Woken()
    {
        wokenNs_ = Now(CLOCK_MONOTONIC);
        wokenCpuNs_ = Now(CLOCK_THREAD_CPUTIME_ID);
    }
    void Polling()
    {
        const qint64 span = Now(CLOCK_MONOTONIC) - wokenNs_;
        if (span > longest_) {
            longest_ = span;
            longestCpu_ = Now(CLOCK_THREAD_CPUTIME_ID) - wokenCpuNs_;
        }
    }
    static qint64 Now(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    static inline StallMeter *active_ = nullptr; // glib's poll function takes no data of its own
    GPollFunc previous_ = nullptr;
    qint64 wokenNs_ = 0, wokenCpuNs_ = 0, longest_ = 0, longestCpu_ = 0;
};

// The longest stall of every run so far, and the CPU time within that one.
void Longest(const StallMeter &run, double &ms, double &cpuMs)
{
    if (run.LongestMs() > ms) {
        ms = run.LongestMs();
        cpuMs = run.LongestCpuMs();
    }
}

// Runs events until `done`, sleeping between them as the program's own loop does. (processEvents with
// a time limit ignores WaitForMoreEvents and would spin.)
template <typename Done>
void RunUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs events until the loop has nothing left to do now. (One processEvents call misses what the events
// it runs post: the paint a view's layout asks for comes a turn after the layout.)
void RunUntilIdle()
{
    while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
    }
}

// The panel on screen, so that a load is shown, not only held.
struct ShownPanel {
    ov::TDM db;
    QLabel status;
    ov::DirectoryPanel panel{db, &status, nullptr};
    explicit ShownPanel(const Folder &folder) : db(folder.App())
    {
        panel.resize(209, 600);
        panel.OpenSectionAt(1);
        panel.show();
        // its own first layout and paint (buttons, style, fonts) belong to showing the window, not to a load
        RunUntil([this] { return panel.windowHandle() && panel.windowHandle()->isExposed(); });
        RunUntilIdle();
    }
    // Ends when what came is laid out and painted, and nothing it brought about is left to run.
    void Load()
    {
        panel.LoadDirectory();
        RunUntil([this] { return !panel.IsLoading(); });
        RunUntilIdle();
    }
};

// The whole directory read, laid out, in the model and shown, with its floor measured in the same run:
// floor_ms is a plain read of the same rows, ratio the load's time over it, stall_ms the longest time
// the window could not take input during any load, stall_cpu_ms the window thread's CPU time within
// that time. The argument is the number of pages in each category.
void BM_LoadDirectory(benchmark::State &state)
{
    if (!StallMeter::Readable())
        return state.SkipWithError("the event loop is not glib's: its stalls cannot be read");
    Folder folder(LargeDirectory(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                 QStringLiteral("http://127.0.0.1:9")));
    ShownPanel shown(folder);
    sqlite3 *plain = OpenPlain(folder);
    qint64 loadNs = 0, floorNs = 0;
    double stallMs = 0, stallCpuMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        clock.start();
        benchmark::DoNotOptimize(PlainSqliteRead(plain));
        floorNs += clock.nsecsElapsed();
        StallMeter stalls;
        state.ResumeTiming();
        clock.start();
        shown.Load();
        stalls.End();
        loadNs += clock.nsecsElapsed();
        Longest(stalls, stallMs, stallCpuMs);
    }
    sqlite3_close(plain);
    const double n = double(state.iterations());
    state.counters["rows"] = static_cast<double>(shown.panel.Model().EntryCount());
    state.counters["load_ms"] = double(loadNs) / n / 1e6;
    state.counters["floor_ms"] = double(floorNs) / n / 1e6;
    state.counters["ratio"] = double(loadNs) / double(floorNs);
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_cpu_ms"] = stallCpuMs;
}
// 20,000 rows (80 categories of 240 pages and 400 Vista pages), then the generated sizes of 99 pages a category
BENCHMARK(BM_LoadDirectory)->Args({240, 80})->Args({99, 200})->Args({99, 1000})->Args({99, 2000})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// "展开" over every list: its time and the longest stall of the window meanwhile.
void BM_ExpandAll(benchmark::State &state)
{
    if (!StallMeter::Readable())
        return state.SkipWithError("the event loop is not glib's: its stalls cannot be read");
    Folder folder(LargeDirectory(99, static_cast<int>(state.range(0)), QStringLiteral("http://127.0.0.1:9")));
    ShownPanel shown(folder);
    shown.Load();
    double stallMs = 0, stallCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.panel.CollapseAll();
        RunUntilIdle();
        StallMeter stalls;
        state.ResumeTiming();
        shown.panel.ExpandAll();
        RunUntil([&] { return !shown.panel.IsExpanding(); });
        RunUntilIdle(); // the layout and paint of what opened
        stalls.End();
        Longest(stalls, stallMs, stallCpuMs);
    }
    state.counters["rows"] = static_cast<double>(shown.panel.Model().EntryCount());
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_cpu_ms"] = stallCpuMs;
}
BENCHMARK(BM_ExpandAll)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anonymous part of this process's proportional set size, KiB: unlike the whole, it does not move as other
// programs map the same libraries in and out.
double AnonPssKiB()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line; !(line = rollup.readLine()).isEmpty();)
        if (line.startsWith("Pss_Anon:"))
            return line.mid(9).trimmed().split(' ').front().toDouble();
    return 0;
}

// The model's own memory per row beside the bytes of its names and addresses (UTF-8, as it keeps them),
// at 200k rows: the growth of the process's PSS, and of the heap, from an empty model to the directory
// loaded into it. The connection and its page cache are there before, and freed memory goes back to the
// system before each reading.
void BM_ModelMemoryPerRow(benchmark::State &state)
{
    const std::vector<ov::TListNode> generated = LargeDirectory(99, 2000, QStringLiteral("http://127.0.0.1:9"));
    double strings = 0;
    for (const ov::TListNode &r : generated)
        strings += double(r.Name.toUtf8().size() + r.URL.toUtf8().size());
    const Folder folder(generated);
    double pss = 0, heap = 0;
    auto heapBytes = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    for (auto _ : state) {
        ov::TDM db(folder.App());
        benchmark::DoNotOptimize(db.ReadDirectory());
        auto model = std::make_unique<ov::DirectoryModel>(db);
        malloc_trim(0);
        const double pssBefore = AnonPssKiB() * 1024, heapBefore = heapBytes();
        model->ReloadDirLists();
        RunUntil([&] { return !model->IsLoading(); });
        QThreadPool::globalInstance()->waitForDone(); // the empty directory it replaced is freed
        malloc_trim(0);
        pss = AnonPssKiB() * 1024 - pssBefore;
        heap = heapBytes() - heapBefore;
    }
    const double rows = double(generated.size());
    state.counters["rows"] = rows;
    state.counters["strings_per_row"] = strings / rows;
    state.counters["beside_strings"] = (pss - strings) / rows;
    state.counters["heap_beside_strings"] = (heap - strings) / rows;
}
BENCHMARK(BM_ModelMemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The CPU time of the whole process (the loopback server's threads included) and of this thread, per
// iteration: on two cores, every thread's work beside the fetching takes from the fetching.
class CpuMeter {
public:
    void Begin()
    {
        process_ -= Ms(CLOCK_PROCESS_CPUTIME_ID);
        thread_ -= Ms(CLOCK_THREAD_CPUTIME_ID);
    }
    void End()
    {
        process_ += Ms(CLOCK_PROCESS_CPUTIME_ID);
        thread_ += Ms(CLOCK_THREAD_CPUTIME_ID);
        ++runs_;
    }
    void Report(benchmark::State &state, const char *thread) const
    {
        state.counters["cpu_ms"] = process_ / runs_;
        state.counters[thread] = thread_ / runs_;
    }

private:
    static double Ms(clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    double process_ = 0, thread_ = 0;
    int runs_ = 0;
};

// A loopback server whose every page states a count: the same one until `round` moves on.
struct PageServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> round{0};
    PageServer()
    {
        server.Get(R"(/p\d*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content("<td class=\"tabletitle1\" title=\"\xD7\xDC\xCA\xFD\">&nbsp;" + std::to_string(17 + round)
                                + "&nbsp;</td>",
                            "text/html");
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

// A full refresh of every page of `state.range(0)` categories of 20 pages, all on one loopback host. With
// `state.range(1)` every page states another count at each refresh, so each refresh writes every row;
// without, the counts stay as the first refresh wrote them, as most do from one refresh to the next.
void BM_FullRefresh(benchmark::State &state)
{
    PageServer pages;
    Folder folder(LargeDirectory(20, static_cast<int>(state.range(0)), pages.Site()));
    ShownPanel shown(folder);
    shown.Load();
    CpuMeter cpu;
    qint64 saveNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        cpu.Begin();
        shown.panel.RefreshAll();
        // its end: the walk's thread has ended, and the window shows the end text
        RunUntil([&] { return !shown.panel.AnyRefreshRunning() && shown.panel.bbtnRefreshAllList()->isEnabled(); });
        cpu.End();
        state.PauseTiming();
        // The refresh object goes through the event loop's deferred deletion, which this loop reaches
        // a few ms later, once another event wakes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RunUntil([&] { return shown.panel.CurrentRefresh() == nullptr; });
        // The count store is saved on a worker once the lists show the counts. Left running, it would
        // take a core from the next refresh timed, which the floor's loop never has to share.
        clock.start();
        shown.panel.Model().WaitForSaves();
        saveNs += clock.nsecsElapsed();
        if (state.range(1))
            ++pages.round;
        state.ResumeTiming();
    }
    cpu.Report(state, "window_cpu_ms");
    state.counters["store_save_wait_ms"] = double(saveNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FullRefresh)->ArgsProduct({{25, 250}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same pages through one libcurl multi loop, as many at once as a refresh fetches from one
// host (4), each connection kept for the next page.
void BM_CurlMulti(benchmark::State &state)
{
    PageServer pages;
    const int total = static_cast<int>(state.range(0)) * 20;
    const std::string site = pages.Site().toStdString();
    CpuMeter cpu;
    for (auto _ : state) {
        cpu.Begin();
        CURLM *multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
        std::vector<CURL *> handles;
        std::string sink;
        auto write = +[](char *, size_t size, size_t n, void *) { return size * n; };
        int started = 0, running = 0;
        auto add = [&](CURL *h) {
            const std::string url = site + "/p" + std::to_string(started++);
            curl_easy_setopt(h, CURLOPT_URL, url.c_str());
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_multi_add_handle(multi, h);
        };
        for (int i = 0; i < 4 && started < total; ++i) {
            handles.push_back(curl_easy_init());
            add(handles.back());
        }
        do {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE)
                    continue;
                CURL *h = m->easy_handle;
                curl_multi_remove_handle(multi, h);
                if (started < total) {
                    add(h);
                    ++running;
                }
            }
            if (running)
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        } while (running);
        for (CURL *h : handles)
            curl_easy_cleanup(h);
        curl_multi_cleanup(multi);
        cpu.End();
    }
    cpu.Report(state, "client_cpu_ms");
}
BENCHMARK(BM_CurlMulti)->Arg(25)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the window does when a full refresh's write of `state.range(0)` entries of 20 pages is refused
// while the same entries are kept from an earlier refusal: the later readings take their place.
void BM_KeepRefusedCounts(benchmark::State &state)
{
    const int entries = static_cast<int>(state.range(0));
    auto refusal = [entries](quint64 stamp) {
        std::vector<ov::EntryCounts> out;
        for (int e = 0; e < entries; ++e) {
            ov::EntryCounts entry{1000000 + e, {}, {}};
            for (qint32 p = 0; p < 20; ++p) {
                const qint32 id = e * 20 + p + 1;
                entry.pages.push_back({id, p, ov::CountHealth::Reading::Good, stamp + quint64(id)});
                entry.rows.emplace_back(id, p);
            }
            entry.rows.emplace_back(entry.key, 190);
            out.push_back(std::move(entry));
        }
        return out;
    };
    const std::vector<ov::EntryCounts> first = refusal(0), second = refusal(1000000);
    for (auto _ : state) {
        ov::UnwrittenCounts kept;
        kept.KeepNewest(first);
        kept.KeepNewest(second);
        benchmark::DoNotOptimize(kept.IsEmpty());
    }
}
BENCHMARK(BM_KeepRefusedCounts)->Arg(250)->Arg(2500)->Unit(benchmark::kMillisecond);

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
