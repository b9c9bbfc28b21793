// The connection settings of Internet选项: what the user picks is kept in the options and followed at
// once by the transfers and the pages.

#include "browser/InternetOptions.h"
#include "platform/HttpClient.h"
#include "platform/NetworkProfile.h"
#include "platform/PageProxy.h"
#include "support/ProxyScope.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Each test gets a dialog that writes its choice to an options file in a fresh temporary
// directory, with a page profile of its own.
class ConnectionSettings : public testing::Test {
protected:
    // Points the pages back at a direct connection, so a proxy the dialog gave them does not reach
    // later tests; transfers restores the application proxy itself.
    ~ConnectionSettings() override { ApplyPageProxy(PageProxyFor(ovtest::ProxyScope::Direct())); }
    template <typename W>
    W *Find(const char *name) const
    {
        auto *w = dialog.findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sets every connection field the way a user would and then presses apply, the step that both
    // saves the choice and applies it.
    void Fill(const char *mode, const char *kind, const QString &host, int port, const QString &exceptions)
    {
        Find<QRadioButton>(mode)->setChecked(true);
        auto *kinds = Find<QComboBox>("cbProxyKind");
        kinds->setCurrentIndex(kinds->findText(QLatin1String(kind)));
        Find<QLineEdit>("edtProxyHost")->setText(host);
        Find<QSpinBox>("spnProxyPort")->setValue(port);
        Find<QLineEdit>("edtProxyExceptions")->setText(exceptions);
        Find<QPushButton>("btnApplyConnection")->click();
    }
    QString Note() const { return Find<QLabel>("lblConnection")->text(); }

    // Members are built in this order, so dir exists before options names a file in it and the
    // profile exists before the dialog that uses it; the dialog is destroyed first.
    ovtest::TempDir dir;
    const QString options = dir.File(QStringLiteral("SysOption.orv"));
    QWebEngineProfile profile;
    ovtest::ProxyScope transfers{ovtest::ProxyScope::Direct()}; // what the dialog applies, undone after
    InternetOptionsDialog dialog{&profile, options, nullptr};
};

TEST_F(ConnectionSettings, AManualProxyIsKeptAndFollowedAtOnce)
{
    EXPECT_TRUE(Find<QRadioButton>("rbSystemProxy")->isChecked()) << "nothing chosen yet: the system's";
    EXPECT_FALSE(Find<QLineEdit>("edtProxyHost")->isEnabled());
    // The exceptions are split at the semicolon and trimmed, as the list read back shows:
    // "localhost; .intra" becomes localhost and .intra.
    Fill("rbManualProxy", "SOCKS5", QStringLiteral("gate.corp"), 1080, QStringLiteral("localhost; .intra"));
    const ProxyChoice kept = ReadProxyChoice(options);
    EXPECT_EQ(kept.mode, ProxyMode::Manual);
    EXPECT_EQ(kept.kind, ProxyKind::Socks5);
    EXPECT_EQ(kept.host, QStringLiteral("gate.corp"));
    EXPECT_EQ(kept.port, 1080);
    EXPECT_EQ(kept.exceptions, (QStringList{QStringLiteral("localhost"), QStringLiteral(".intra")}));
    EXPECT_EQ(QNetworkProxy::applicationProxy(), QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("gate.corp"), 1080));
    EXPECT_EQ(Note(), QString::fromUtf16(u"连接设置已保存并生效。"));

    // reopened, the dialog shows what was kept
    InternetOptionsDialog again(&profile, options, nullptr);
    EXPECT_TRUE(again.findChild<QRadioButton *>(QStringLiteral("rbManualProxy"))->isChecked());
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("edtProxyHost"))->text(), QStringLiteral("gate.corp"));
}

TEST_F(ConnectionSettings, WhatCannotWorkIsSaid)
{
    // A manual proxy with no host is refused with a note, and the options keep their earlier
    // system mode.
    Fill("rbManualProxy", "HTTP", QString(), 3128, QString());
    EXPECT_EQ(Note(), QString::fromUtf16(u"请填写代理服务器的地址和端口。"));
    EXPECT_EQ(ReadProxyChoice(options).mode, ProxyMode::System) << "nothing kept";

    // An HTTPS proxy gets a note that pages cannot use it, and the application proxy stays at no
    // proxy.
    Fill("rbManualProxy", "HTTPS", QStringLiteral("tls.proxy"), 443, QString());
    EXPECT_TRUE(Note().contains(QString::fromUtf16(u"网页无法通过HTTPS代理连接"))) << Note().toStdString();
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);

    // Choosing no proxy is kept as mode None even with the host left empty.
    Fill("rbNoProxy", "HTTP", QString(), 0, QString());
    EXPECT_EQ(ReadProxyChoice(options).mode, ProxyMode::None);
}

} // namespace
