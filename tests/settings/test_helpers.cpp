#include "AppDir.h"
#include "GlobalUnit.h"
#include "Servers.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ov;

namespace {

struct MarkerCase {
    QByteArray text, marker, after, before;
};

TEST(TextHelpers, TakeTheTextAroundTheFirstMarkerOrKeepThePreviousValue)
{
    const std::vector<MarkerCase> cases = {
        {"a=b=c", "=", "b=c", "a"},
        {"a=b=c", ";", "kept", "kept"},
        {"=abc", "=", "abc", ""},
        {"abc=", "=", "", "abc"},
        {"abc", "", "kept", "kept"},
        {"", "=", "kept", "kept"},
        {"x<a href=\"y\">", "<a href=\"", "y\">", "x"},
        {"ABC", "b", "kept", "kept"}, // case-sensitive
        {"\xD6\xD0=\xCE\xC4", "=", "\xCE\xC4", "\xD6\xD0"},
    };
    for (const MarkerCase &c : cases) {
        QByteArray after = "kept", before = "kept";
        TextAfter(c.text, c.marker, after);
        TextBefore(c.text, c.marker, before);
        EXPECT_EQ(after, c.after) << c.text.toStdString() << " / " << c.marker.toStdString();
        EXPECT_EQ(before, c.before) << c.text.toStdString() << " / " << c.marker.toStdString();
    }
}

TEST(WeekName, NamesTheSevenDaysAndKeepsTheValueOutsideThem)
{
    const char16_t *names[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    for (int d = 0; d < 7; ++d) {
        QString name;
        GetWeekName(d, name);
        EXPECT_EQ(name, QString::fromUtf16(names[d]));
    }
    for (int d : {-1, 7, 100}) {
        QString name = QStringLiteral("kept");
        GetWeekName(d, name);
        EXPECT_EQ(name, QStringLiteral("kept"));
    }
}

TEST(AppDir, IsTheExecutablesFolderWithTrailingSlash)
{
    const QString dir = GetAppDir();
    EXPECT_TRUE(dir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(dir, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(dir + QStringLiteral("SysOption.orv"), QFileInfo(dir + QStringLiteral("SysOption.orv")).absoluteFilePath());
}

TEST(Servers, DefaultsAreOverriddenByServersIni)
{
    ovtest::TempDir dir;
    const ServerConfig defaults = ServerConfig::Load(dir.Path());
    EXPECT_EQ(defaults.HomePage(), ServerConfig{}.HomePage());

    ovtest::WriteAll(dir.File("Servers.ini"),
                     "[servers]\r\nUpdateServer=http://127.0.0.1:8080/\r\nwebsite=http://127.0.0.1:8081\r\n");
    const ServerConfig c = ServerConfig::Load(dir.Path());
    EXPECT_EQ(c.updateServer, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(c.HomePage(), QStringLiteral("http://127.0.0.1:8081/"));
    EXPECT_EQ(c.forumSite, ServerConfig{}.forumSite);
}

} // namespace
