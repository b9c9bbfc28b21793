// OVConfig's window on real files in a temporary application folder.

#include "config/FrmConfigMain.h"
#include "settings/GlobalOption.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

// Fixture with a temporary application folder and a temporary home; every Open builds a new window
// over the same folders, so a later window reads what an earlier one wrote.
class ConfigWindow : public testing::Test {
protected:
    std::unique_ptr<TFrmConfigMain> Open()
    {
        auto w = std::make_unique<TFrmConfigMain>(AppPaths::Portable(app.Path()), Autostart());
        w->show();
        return w;
    }
    // Autostart folder under the temporary home; the window creates and deletes Orvane.desktop
    // inside it.
    QString Autostart() const { return home.File("my config/autostart"); }
    QString Entry() const { return Autostart() + QStringLiteral("/Orvane.desktop"); }

    ovtest::TempDir app, home;
};

TEST_F(ConfigWindow, ShowsTheStoredOptionsWithTheirEnablingRules)
{
    // IsPutMemory=0 should leave the seconds box disabled, and the negative time checks that the
    // stored value is shown unclamped.
    WriteAll(app.File("SysOption.orv"), "[Normal]\r\nAutoRun=0\r\nIsSetURL=1\r\nSetURL=http://mine/\r\nIsPutMemory=0\r\n"
                                        "PutMemoryTime=-70000\r\n");
    auto w = Open();
    EXPECT_FALSE(w->chkAutoRun()->isChecked());
    EXPECT_EQ(w->edtURL()->text(), QStringLiteral("http://mine/"));
    EXPECT_FALSE(w->seSecond()->isEnabled());
    EXPECT_EQ(w->seSecond()->value(), -70000) << "the number is shown without bounds";
    // Ticking the memory option enables the seconds box.
    w->chkSetMemory()->click();
    EXPECT_TRUE(w->seSecond()->isEnabled());
}

// The log-on tick says whether Orvane starts at log-on, which the entry decides, not the stored option;
// the home-page option cannot be changed here and is not in effect, so it is not shown ticked.
TEST_F(ConfigWindow, TicksShowWhatIsTrue)
{
    struct Case {
        const char *stored;
        bool entry;
    };
    // Four cases cross the stored AutoRun value with whether an entry exists; both the tick and
    // the AutoRun written on OK follow the entry alone.
    for (const Case &c : {Case{"", false}, Case{"AutoRun=1\r\n", false}, Case{"AutoRun=0\r\n", true},
                          Case{"AutoRun=1\r\n", true}}) {
        const std::string what = std::string(c.stored) + (c.entry ? " with an entry" : " without an entry");
        WriteAll(app.File("SysOption.orv"), QByteArray("[Normal]\r\nIsSetURL=1\r\nSetURL=http://mine/\r\n") + c.stored);
        // Each case starts with no autostart folder, so no entry is left over from the previous
        // case.
        QDir(Autostart()).removeRecursively();
        if (c.entry) {
            QDir().mkpath(Autostart());
            WriteAll(Entry(), "[Desktop Entry]\nExec=/somewhere/Orvane -hide\n");
        }
        auto w = Open();
        EXPECT_EQ(w->chkAutoRun()->isChecked(), c.entry) << what;
        // Whatever is stored, the home-page tick and its edit box stay disabled and unticked.
        EXPECT_FALSE(w->chkURL()->isEnabled()) << what;
        EXPECT_FALSE(w->chkURL()->isChecked()) << what << ": a disabled option shown ticked";
        EXPECT_FALSE(w->edtURL()->isEnabled()) << what;
        w->btnOKClick();
        EXPECT_EQ(QFile::exists(Entry()), c.entry) << what << ": OK keeps what was shown";
        TGlobalOption o(app.Path(), "");
        o.ReadOptions();
        EXPECT_EQ(o.AutoRun, c.entry) << what;
        // Yet OK writes IsSetURL and SetURL back exactly as stored.
        EXPECT_TRUE(o.IsSetURL) << what << ": the untouchable option is kept as stored";
        EXPECT_EQ(o.SetURL, QByteArray("http://mine/")) << what;
    }
}

TEST_F(ConfigWindow, OkWritesEveryKeyKeepingTheFlagsAsReadAndCreatesTheLogOnEntry)
{
    // IsHide=1 is what the window reads; the file is overwritten before OK to show that the window
    // writes its own values.
    WriteAll(app.File("SysOption.orv"), "[Normal]\r\nIsPutMemory=0\r\nPutMemoryTime=1500\r\nIsHide=1\r\nIsFristRun=0\r\n");
    auto w = Open();
    // meanwhile Orvane hides to the tray and writes its flag; the window keeps what it read
    WriteAll(app.File("SysOption.orv"), "[Normal]\r\nIsHide=0\r\n");
    w->chkAutoRun()->setChecked(true);
    w->edtURL()->setText(QStringLiteral("http://edited/"));
    w->btnOKClick();
    EXPECT_FALSE(w->isVisible());
    // Every key is written in a fixed order, with the absent SaveFile and QuitOK written as 1 and
    // IsHide as first read.
    EXPECT_EQ(ReadAll(app.File("SysOption.orv")),
              "[Normal]\r\nIsHide=1\r\nAutoRun=1\r\nSaveFile=1\r\nQuitOK=1\r\nIsSetURL=1\r\nSetURL=http://edited/\r\n"
              "IsPutMemory=0\r\nPutMemoryTime=1500\r\nIsFristRun=0\r\n");
    const QByteArray entry = ReadAll(Entry());
    // The new entry's Exec line quotes the program path in the application folder and adds -hide.
    EXPECT_TRUE(entry.contains("\nExec=\"" + app.File("Orvane").toUtf8() + "\" -hide\n")) << entry.toStdString();
}

TEST_F(ConfigWindow, AnExistingEntryIsNeverRewrittenAndAnUntickedOneGoes)
{
    QDir().mkpath(Autostart());
    WriteAll(Entry(), "[Desktop Entry]\nExec=/old/place/Orvane -hide\n");
    auto w = Open();
    w->chkAutoRun()->setChecked(true);
    w->btnOKClick();
    // With an entry already present, ticking and OK leave its content byte for byte.
    EXPECT_EQ(ReadAll(Entry()), "[Desktop Entry]\nExec=/old/place/Orvane -hide\n");

    auto again = Open();
    again->chkAutoRun()->setChecked(false);
    again->btnCancelClick();
    EXPECT_TRUE(QFile::exists(Entry())) << "Cancel changes nothing";
    auto third = Open();
    third->chkAutoRun()->setChecked(false);
    third->btnOKClick();
    // Only OK with the tick cleared removes the entry.
    EXPECT_FALSE(QFile::exists(Entry()));
}

TEST_F(ConfigWindow, CancelWritesNothing)
{
    auto w = Open();
    w->chkQuit()->setChecked(false);
    w->btnCancelClick();
    // Cancel creates neither the option file nor the entry.
    EXPECT_FALSE(QFile::exists(app.File("SysOption.orv")));
    EXPECT_FALSE(QFile::exists(Entry()));
}

TEST_F(ConfigWindow, OpensCentredOnTheScreensAvailableArea)
{
    auto w = Open();
    const QRect area = w->screen()->availableGeometry();
    const QPoint offset = w->frameGeometry().center() - area.center();
    // Allows at most two pixels of combined offset between the frame's centre and the centre of
    // the available area.
    EXPECT_LE(offset.manhattanLength(), 2) << "centre off by " << offset.x() << "," << offset.y();
}

} // namespace
