// The demo update site: serves on 127.0.0.1 everything Orvane and OrvaneUpdate fetch from the
// publisher, generated from the readable sources in tools/demo.
// Usage: demo_site <port> <tools/demo folder> [<edition> <private-key-file>]
// The version record names <edition> (default "1.5"); with a key it is signed like a publisher's: the
// package's signature in it, the size and SHA-256 of every file it announces, and a detached signature.

#include "settings/Codec.h"
#include "settings/VersionRecord.h"
#include "tools/directory/DirectoryFile.h"
#include "tools/signing/Signing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "tools/web_server/WebServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

QByteArray Gbk(const QString &text) { return ov::ToGbk(text); }

QByteArray Page(const QString &title, const QString &body)
{
    return Gbk(QStringLiteral("<html><head><meta charset=\"gbk\"><title>%1</title></head>"
                              "<body style=\"font-family:sans-serif;margin:2em\"><h1>%1</h1>%2</body></html>")
                   .arg(title, body));
}

// The publisher's home page, with the two featured regions the popup reads.
QByteArray HomePage()
{
    QString soft, articles;
    const char16_t *programs[] = {u"(隐藏的第一项)", u"Orvane 2.0 预览版", u"绿色压缩工具", u"系统清理大师",
                                  u"多媒体播放器", u"Vista 主题包", u"网络加速器", u"屏幕截图工具", u"中文输入法"};
    for (int i = 0; i < 9; ++i)
        soft += QStringLiteral("<li><a href=\"/soft/%1.html\" title=\"%2\">%2</a></li>").arg(i + 1).arg(QString::fromUtf16(programs[i]));
    const char16_t *news[] = {u"Vista SP1 正式发布：十大改进一览", u"如何让旧电脑流畅运行新系统", u"十款必备免费软件",
                              u"无线路由器安全设置指南", u"显卡驱动更新前要注意什么", u"办公软件效率技巧二十则",
                              u"网购防骗常识", u"开源软件的今天和明天"};
    for (int i = 0; i < 8; ++i)
        articles += QStringLiteral("<li><a href=\"/article/%1.html\" title=\"%2\">%2</a></li>").arg(i + 1).arg(QString::fromUtf16(news[i]));
    return Gbk(QStringLiteral("<html><head><meta charset=\"gbk\"><title>Orvane</title></head><body>"
                              "<div id=\"headNav250\">推荐软件</div><ul>%1</ul></div>"
                              "<div id=\"headNav715\">最新资讯</div><ul>%2</ul></div><!-- End globalBody -->"
                              "</body></html>")
                   .arg(soft, articles));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s <port> <tools/demo folder> [<edition> <private-key-file>]\n", argv[0]);
        return 2;
    }
    const std::string edition = argc == 5 ? argv[3] : "1.5";
    const QString keyFile = argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    const int port = std::atoi(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const qint64 started = QDateTime::currentSecsSinceEpoch();

    // The published directory: the same rows as the installed one, plus this issue's new entry.
    QTemporaryDir work;
    auto rows = ov::tools::ParseDirectoryCsv(ReadFile(source + QStringLiteral("directory.csv")), site);
    rows.push_back({static_cast<qint32>(rows.size() + 1), 1, 0, QString::fromUtf16(u"本期新增：Vista SP1 专题"),
                    site + QStringLiteral("/list/new.html"), 12});
    const QString database = work.path() + QStringLiteral("/Orvane.dat");
    ov::tools::WriteDirectoryFile(database, rows);
    const std::string databaseBytes = ReadFile(database).toStdString();
    const std::string friendLinks =
        Gbk(QString::fromUtf8(ReadFile(source + QStringLiteral("friendlinks.txt"))).replace(QStringLiteral("{site}"), site))
            .toStdString();
    const QByteArray package = ReadFile(source + QStringLiteral("OrvaneNew.sh"));
    QByteArray record = "[System]\r\nCurEdtionID=" + QByteArray::fromStdString(edition)
                      + "\r\nCurPriodID=2\r\nCurSoftID=1\r\nCurFriendLink=1\r\nOldDataID=1\r\n";
    QByteArray recordSignature;
    if (!keyFile.isEmpty()) {
        record += "CurPackageSig=" + ov::tools::SignWithKeyFile(keyFile, package) + "\r\n";
        record = ov::tools::RecordWithFiles(record, started,
                                            {{ov::kAnnouncedDirectory, QByteArray::fromStdString(databaseBytes)},
                                             {ov::kAnnouncedFriendLinks, QByteArray::fromStdString(friendLinks)},
                                             {ov::kAnnouncedPackage, package}});
        recordSignature = ov::tools::SignWithKeyFile(keyFile, record);
        if (recordSignature.isEmpty()) {
            std::fprintf(stderr, "cannot sign with %s\n", argv[4]);
            return 1;
        }
    }

    httplib::Server server;
    ov::tools::ServeLikeAWebServer(server);
    auto serve = [&server](const char *path, std::string body, const char *type) {
        server.Get(path, [body, type](const httplib::Request &, httplib::Response &res) { res.set_content(body, type); });
    };
    serve("/zediziduzi/update/SysInfoNew.tbk.rar", record.toStdString(), "application/octet-stream");
    if (!recordSignature.isEmpty())
        serve("/zediziduzi/update/SysInfoNew.tbk.rar.sig", recordSignature.toStdString() + "\n", "text/plain");
    serve("/zediziDuzi/update/Orvane.dat.rar", databaseBytes, "application/octet-stream");
    serve("/zediziDuzi/update/FriendLink.flk.rar", friendLinks, "application/octet-stream");
    serve("/", HomePage().toStdString(), "text/html; charset=gbk");
    serve("/zediziduzi/update/OrvaneNew.exe.rar", package.toStdString(), "application/octet-stream");
    serve("/zediziduzi/update/updatefile.txt",
          Gbk(QString::fromUtf8(ReadFile(source + QStringLiteral("updatefile.txt")))).toStdString(), "text/plain");
    // For the benchmarks (ORVANE_DEMO_REPORT_PAINT set): each time the start page is first painted with
    // content, it tells the site, which prints "painted <milliseconds since the epoch>" as the word comes.
    // The page's own clock is no help: a page woken from sleep dates its paint from its time asleep.
    QString startPage = QString::fromUtf16(u"<p>这是演示站点的起始页。左侧目录中的计数来自演示站点的列表页，并会随时间变化。</p>");
    if (qEnvironmentVariableIsSet("ORVANE_DEMO_REPORT_PAINT")) {
        startPage += QStringLiteral("<script>new PerformanceObserver(function (list) {"
                                    " for (const e of list.getEntries()) if (e.name === 'first-contentful-paint')"
                                    "  fetch('/painted');"
                                    "}).observe({type: 'paint', buffered: true});</script>");
        server.Get("/painted", [](const httplib::Request &, httplib::Response &res) {
            std::printf("painted %lld\n", QDateTime::currentMSecsSinceEpoch());
            std::fflush(stdout);
            res.set_content("", "text/plain");
        });
    }
    serve("/vistasoft/index.html", Page(QString::fromUtf16(u"欢迎使用 Orvane"), startPage).toStdString(),
          "text/html; charset=gbk");
    for (const char *help : {"/help/help1.html", "/help/help4.html"})
        serve(help, Page(QString::fromUtf16(u"Orvane 帮助"), QString::fromUtf16(u"<p>演示帮助页面。</p>")).toStdString(),
              "text/html; charset=gbk");
    // Listing pages: their totals grow while the site runs, so a refresh shows new counts.
    // ORVANE_DEMO_PAGE_DELAY_MS makes each one slow, as a distant server is, to watch a refresh's progress.
    // ORVANE_DEMO_PAGE_BYTES pads each one to that size, for the memory benchmark, and says "listed" on
    // the output once each page has gone out.
    const int pageDelayMs = qEnvironmentVariableIntValue("ORVANE_DEMO_PAGE_DELAY_MS");
    const bool reportPages = qEnvironmentVariableIsSet("ORVANE_DEMO_PAGE_BYTES");
    const size_t pageBytes = qEnvironmentVariableIntValue("ORVANE_DEMO_PAGE_BYTES");
    server.Get(R"(/list/(\w+)\.html)", [started, pageDelayMs, reportPages, pageBytes](const httplib::Request &req,
                                                                                    httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pageDelayMs));
        const QByteArray id = QByteArray::fromStdString(req.matches[1]);
        const qint64 total = (qHash(id) % 300) + (QDateTime::currentSecsSinceEpoch() - started) / 10;
        const std::string page = Page(QString::fromUtf16(u"列表 ") + QString::fromLatin1(id),
                                      QString::fromUtf16(u"<table><tr><td class=\"tabletitle1\" title=\"总数\">&nbsp;%1&nbsp;</td></tr></table>")
                                          .arg(total))
                                     .toStdString();
        if (!reportPages) {
            res.set_content(page, "text/html; charset=gbk");
            return;
        }
        // the padding is made as it is sent, so the site holds no page of that size
        res.set_content_provider(
            std::max(pageBytes, page.size()), "text/html; charset=gbk",
            [page](size_t offset, size_t length, httplib::DataSink &sink) {
                static const std::string filler(64 * 1024, ' ');
                if (offset < page.size())
                    return sink.write(page.data() + offset, std::min(length, page.size() - offset));
                return sink.write(filler.data(), std::min(length, filler.size()));
            },
            [](bool) {
                std::printf("listed\n");
                std::fflush(stdout);
            });
    });
    server.Get(R"(/(soft|article)/(\d*)(\.html)?)", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(Page(QString::fromStdString(req.matches[1]) + QLatin1Char(' ') + QString::fromStdString(req.matches[2]),
                             QString::fromUtf16(u"<p>演示内容。</p>"))
                            .toStdString(),
                        "text/html; charset=gbk");
    });
    // The four local search sections.
    server.Get(R"(/(Vista|VistaSoft|ITInfo|Soft)/search\.asp)", [](const httplib::Request &req, httplib::Response &res) {
        // the keyword arrives percent-encoded GBK; httplib has decoded the escapes to raw bytes
        const QString keyword = ov::FromGbk(QByteArray::fromStdString(req.get_param_value("keyword")));
        res.set_content(Page(QString::fromUtf16(u"搜索：") + keyword.toHtmlEscaped(),
                             QString::fromUtf16(u"<p>在“%1”栏目中搜索“%2”的演示结果。</p>")
                                 .arg(QString::fromStdString(req.matches[1]), keyword.toHtmlEscaped()))
                            .toStdString(),
                        "text/html; charset=gbk");
    });

    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("demo site on %s\n", qPrintable(site));
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
