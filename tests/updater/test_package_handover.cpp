// An installed Orvane updates through the system's package tools: the checked .deb is handed to the
// real xdg-open, which finds a handler for the .deb type registered in the test's own XDG folders. The
// handler records the name it got, the SHA-256 of what lies there and its mode.

#include "settings/AppDir.h"
#include "settings/ProfileFile.h"
#include "settings/Signature.h"
#include "support/Ed25519.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/WaitUntil.h"
#include "tools/signing/Signing.h"
#include "updater/FrmDown.h"
#include "updater/PackageHandOver.h"
#include "updater/UpdateJob.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using namespace ov;
using ovtest::ReadAll;
using ovtest::WriteAll;

namespace {

// Begins with the ar archive signature that .deb files start with.
const QByteArray kDeb = "!<arch>\ndebian-binary   stand-in for the new edition\n";

// Adds a /bin/sh first line and gives owner-only read, write and execute, so the script can be run
// directly by its path.
void WriteScript(const QString &path, const QByteArray &text)
{
    WriteAll(path, "#!/bin/sh\n" + text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The desktop of a user with an installer for .deb files, in folders of the test's own.
class DebDesktop {
public:
    // qgetenv returns a null array for an unset variable, and Restore relies on that to unset the
    // variable again rather than set it empty.
    DebDesktop() : oldData_(qgetenv("XDG_DATA_HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME"))
    {
        QDir().mkpath(home_.File(QStringLiteral("data/applications")));
        QDir().mkpath(home_.File(QStringLiteral("config")));
        // For each call the script appends three lines to handed-over: the path it was given, the
        // SHA-256 of the file's contents, and its octal mode, for example "400".
        WriteScript(home_.File(QStringLiteral("installer.sh")),
                    "{ printf '%s\\n' \"$1\"; sha256sum < \"$1\" | cut -d' ' -f1; stat -c %a \"$1\"; } >> '"
                        + QFile::encodeName(home_.File(QStringLiteral("handed-over"))) + "'\n");
        // Registers the script as an application for the .deb MIME type; %f passes it the file's
        // path, and NoDisplay keeps the entry out of menus.
        WriteAll(home_.File(QStringLiteral("data/applications/test-deb-installer.desktop")),
                 "[Desktop Entry]\nType=Application\nName=Test installer\nNoDisplay=true\nExec="
                     + QFile::encodeName(home_.File(QStringLiteral("installer.sh"))) // xdg-open takes no quotes here
                     + " %f\nMimeType=application/vnd.debian.binary-package;\n");
        // Makes the script the default handler for that type, which is what xdg-open picks.
        WriteAll(home_.File(QStringLiteral("config/mimeapps.list")),
                 "[Default Applications]\napplication/vnd.debian.binary-package=test-deb-installer.desktop\n");
        // Set only after the files exist. The variables hold for this process and for every child
        // it starts later, xdg-open included.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.File(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.File(QStringLiteral("config"))));
    }
    ~DebDesktop()
    {
        Restore("XDG_DATA_HOME", oldData_);
        Restore("XDG_CONFIG_HOME", oldConfig_);
    }
    // What the installer received, one line each: name, SHA-256, mode; empty while nothing came.
    QStringList HandedOver() const
    {
        // A missing file reads as empty, which gives an empty list.
        return QString::fromUtf8(ReadAll(home_.File(QStringLiteral("handed-over")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    const ovtest::TempDir &Home() const { return home_; }

private:
    static void Restore(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ovtest::TempDir home_;
    QByteArray oldData_, oldConfig_;
};

QList<PackageInstaller> XdgOpen()
{
    // findExecutable searches PATH and returns an empty string when xdg-open is not found.
    return {{QStandardPaths::findExecutable(QStringLiteral("xdg-open")), {}, false}};
}

class PackagedUpdate : public testing::Test {
protected:
    // A signed record of edition 1.6 announcing `announced` under `name`, beside an installed 1.5.
    void Publish(const char *name, const QByteArray &announced)
    {
        // The record is dated 10 s back and lists one file, name mapped to announced bytes.
        const QByteArray record = tools::RecordWithFiles("[System]\r\nCurEdtionID=1.6\r\nCurPriodID=3\r\n",
                                                         QDateTime::currentSecsSinceEpoch() - 10, {{name, announced}});
        // Edition() reads EdtionID back from here, so tests can tell whether the update took.
        WriteAll(dataDir->File(QStringLiteral("SysInfo.tbk")), "[System]\r\nEdtionID=1.5\r\n");
        WriteAll(dataDir->File(QStringLiteral("SysInfoNew.tbk")), record);
        // Signed with the test key, whose public half goes into servers for the job to check
        // against.
        WriteAll(dataDir->File(QStringLiteral("SysInfoNew.tbk.sig")), ovtest::SignBase64(key, record));
        servers.publicKey = key.publicBase64;
        servers.updateServer = site->Url(QString());
    }
    // Runs the job to its end; true when it said Installed.
    bool Run(const QList<PackageInstaller> &installers, QString *failure = nullptr)
    {
        auto *job = new TDownOrvane(dataDir->Path(), site->Url(QString::fromLatin1(kDebPath)), servers);
        job->HandOverTo(installers);
        // Spies are attached before start so that no emission is missed.
        QSignalSpy installed(job, &TDownOrvane::Installed), failed(job, &TDownOrvane::Failed);
        job->start();
        // EXPECT rather than ASSERT, so the failure text below is still collected after a timeout.
        EXPECT_TRUE(ovtest::WaitUntil([&] { return installed.count() + failed.count() > 0; }, 20000));
        if (failure && failed.count() > 0)
            *failure = failed.at(0).at(0).toString();
        // Counts as installed only when exactly one Installed came.
        return installed.count() == 1;
    }
    QStringList HandOverFolders() const
    {
        // QDir::Hidden keeps hand-over folders in the list even when they are hidden entries.
        return QDir(dataDir->Path()).entryList({QStringLiteral("OrvaneDeb.*")}, QDir::Dirs | QDir::Hidden);
    }
    // Empty when the key is missing.
    QByteArray Edition() const { return ProfileValue(ReadAll(dataDir->File(QStringLiteral("SysInfo.tbk"))), "System", "EdtionID").value_or(""); }

    // Declared first, so the XDG variables are set before the server and folders exist and are
    // restored only after they are destroyed.
    DebDesktop desktop;
    std::unique_ptr<ovtest::TempDir> dataDir = std::make_unique<ovtest::TempDir>();
    std::unique_ptr<ovtest::TestServer> site = std::make_unique<ovtest::TestServer>();
    ovtest::TestKey key = ovtest::MakeKey();
    ServerConfig servers;
};

TEST_F(PackagedUpdate, OnlyACheckedDebIsHandedToTheDesktopsInstaller)
{
    QByteArray other = kDeb; // the announced size, other bytes
    // Same size as announced, one byte different, so only the content check can tell the two
    // apart.
    other[10] = 'X';
    struct Case {
        const char *what;
        const char *announcedAs;
        QByteArray served;
        bool allowUnsigned;
        bool unsignedRecord;
        bool handedOver;
    } cases[] = {
        {"the announced bytes", kAnnouncedDeb, kDeb, false, false, true},
        {"other bytes than announced", kAnnouncedDeb, other, false, false, false},
        {"a record that announces no .deb", kAnnouncedPackage, kDeb, false, false, false},
        {"an unsigned record, though allowed", kAnnouncedDeb, kDeb, true, true, false},
    };
    for (const Case &c : cases) {
        // each case on a folder and a server of its own: a server keeps the first body given for a path
        dataDir = std::make_unique<ovtest::TempDir>();
        site = std::make_unique<ovtest::TestServer>();
        // The record always announces kDeb's bytes; the case decides the name and what is served.
        Publish(c.announcedAs, kDeb);
        servers.allowUnsigned = c.allowUnsigned;
        if (c.unsignedRecord)
            QFile::remove(dataDir->File(QStringLiteral("SysInfoNew.tbk.sig")));
        site->Serve(kDebPath, c.served, "application/vnd.debian.binary-package");
        QString failure;
        EXPECT_EQ(Run(XdgOpen(), &failure), c.handedOver) << c.what << ": " << failure.toStdString();
        if (!c.handedOver) {
            // Every refusal here, including the wrong bytes and the missing .deb entry, is
            // expected to start with the bad-signature cause.
            EXPECT_TRUE(failure.startsWith(CauseText(UpdateCause::BadSignature))) << c.what << ": " << failure.toStdString();
            EXPECT_TRUE(HandOverFolders().isEmpty()) << c.what << ": a refused .deb is not kept";
            EXPECT_EQ(Edition(), QByteArray("1.5")) << c.what;
            continue;
        }
        // xdg-open runs the handler as a separate process, so its three lines arrive later and
        // have to be waited for.
        ASSERT_TRUE(ovtest::WaitUntil([&] { return desktop.HandedOver().size() >= 3; })) << c.what;
        const QStringList got = desktop.HandedOver();
        const QFileInfo deb(got[0]);
        EXPECT_EQ(deb.fileName(), QStringLiteral("orvane_1.6.deb"));
        EXPECT_EQ(got[1], QString::fromLatin1(QCryptographicHash::hash(kDeb, QCryptographicHash::Sha256).toHex()));
        // Mode 400 is read-only for the owner.
        EXPECT_EQ(got[2], QStringLiteral("400")) << "nobody may write to it after the check";
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(deb.absolutePath()).constData(), &folder), 0);
        // The folder that holds the .deb must be 0700, owner only.
        EXPECT_EQ(folder.st_mode & 0777, 0700U);
        EXPECT_TRUE(deb.absolutePath().startsWith(QDir(dataDir->Path()).absolutePath())) << "in the user's data folder";
        EXPECT_EQ(Edition(), QByteArray("1.6"));
        // the next updater start clears what was handed over
        RemoveOldHandOvers(dataDir->Path());
        EXPECT_TRUE(HandOverFolders().isEmpty());
    }
    // The script appends, so exactly three lines after all cases means one hand-over in total.
    EXPECT_EQ(desktop.HandedOver().size(), 3) << "only the checked .deb ever reached the installer";
}

TEST_F(PackagedUpdate, WithoutAnInstallerItSaysWhichFileToInstallAndHow)
{
    Publish(kAnnouncedDeb, kDeb);
    site->Serve(kDebPath, kDeb, "application/vnd.debian.binary-package");
    QString failure;
    // an installer that refuses (a PackageKit without its service) leaves the file as with none at all
    EXPECT_FALSE(Run({{QStringLiteral("/bin/false"), {}, true}}, &failure));
    ASSERT_EQ(HandOverFolders().size(), 1);
    // Built from the one hand-over folder found plus the file name.
    const QString deb = dataDir->Path() + HandOverFolders()[0] + QStringLiteral("/orvane_1.6.deb");
    EXPECT_EQ(failure, HowToInstall(deb));
    EXPECT_TRUE(failure.contains(QStringLiteral("sudo apt install ") + deb));
    EXPECT_EQ(ReadAll(deb), kDeb);
    EXPECT_EQ(Edition(), QByteArray("1.5")) << "nothing took it: the edition is not installed";
    EXPECT_TRUE(desktop.HandedOver().isEmpty());
}

TEST(PackageInstallers, OnlyThoseFoundAreTriedInTheirOrder)
{
    const auto find = [](const QString &name) {
        // Only xdg-open is found, at a fixed path.
        return name == QLatin1String("xdg-open") ? QStringLiteral("/usr/bin/xdg-open") : QString();
    };
    const QList<PackageInstaller> found = AvailableInstallers(SystemInstallers(), find);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].program, QStringLiteral("/usr/bin/xdg-open"));
    EXPECT_TRUE(AvailableInstallers(SystemInstallers(), [](const QString &) { return QString(); }).isEmpty());
    // Every name is found at "/" plus the name, so both installers come back in the order
    // SystemInstallers lists them.
    const QList<PackageInstaller> both = AvailableInstallers(SystemInstallers(), [](const QString &n) { return QLatin1Char('/') + n; });
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].program, QStringLiteral("/pkcon")) << "PackageKit first: it installs, the desktop's handler may only show";
    EXPECT_TRUE(both[0].arguments.contains(QStringLiteral("install-local")));
}

// The window of an installed Orvane asks for the .deb, tries PackageKit first, and when that refuses
// hands the file to the desktop.
TEST_F(PackagedUpdate, TheWindowOfAnInstalledOrvaneGoesThroughTheSystemsTools)
{
    Publish(kAnnouncedDeb, kDeb);
    site->Serve(kDebPath, kDeb, "application/vnd.debian.binary-package");
    // a PackageKit that cannot install, found first on the PATH
    const QString bin = desktop.Home().File(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // The script records its arguments and exits 1, like a PackageKit that cannot install.
    WriteScript(bin + QStringLiteral("/pkcon"), "echo \"$@\" > '" + QFile::encodeName(desktop.Home().File(QStringLiteral("pkcon-args"))) + "'\nexit 1\n");
    const QByteArray path = qgetenv("PATH");
    // The bin folder goes first on PATH, so this pkcon is found before any real one.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    // The program folder sits under /usr/lib while the data folder is the temporary one, which
    // Installed() is expected to accept.
    const AppPaths installed{QStringLiteral("/usr/lib/orvane/"), dataDir->Path(), QStringLiteral("/usr/share/orvane/")};
    ASSERT_TRUE(installed.Installed());
    updater::TFrmMain window(installed, servers);
    QSignalSpy ended(&window, &updater::TFrmMain::Ended);
    window.btnUpdateClick();
    const bool done = ovtest::WaitUntil([&] { return ended.count() == 1; }, 20000);
    // PATH is restored before any assertion, so a failed ASSERT cannot leave it changed for later
    // tests.
    qputenv("PATH", path);
    ASSERT_TRUE(done) << window.lblMessage()->text().toStdString();
    EXPECT_GE(site->Hits(kDebPath), 1);
    EXPECT_EQ(site->Hits(kPackagePath), 0) << "no self-installing package for an installed Orvane";
    // echo writes the arguments on one line, so the expected options must come first.
    EXPECT_TRUE(ReadAll(desktop.Home().File(QStringLiteral("pkcon-args"))).startsWith("install-local --noninteractive "));
    ASSERT_TRUE(ovtest::WaitUntil([&] { return desktop.HandedOver().size() >= 3; }));
    EXPECT_TRUE(desktop.HandedOver()[0].endsWith(QStringLiteral("/orvane_1.6.deb")));
}

} // namespace
