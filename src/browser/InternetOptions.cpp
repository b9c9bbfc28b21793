#include "browser/InternetOptions.h"

#include "platform/NetworkProfile.h"
#include "platform/PageProxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace ov {

InternetOptionsDialog::InternetOptionsDialog(QWebEngineProfile *profile, const QString &optionsFile, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("InternetOptions"));
    setWindowTitle(QString::fromUtf16(u"Internet选项"));
    auto *layout = new QVBoxLayout(this);

    auto *done = new QLabel(this);
    auto *cookies = new QPushButton(QString::fromUtf16(u"删除Cookies"), this);
    cookies->setObjectName(QStringLiteral("btnClearCookies"));
    connect(cookies, &QPushButton::clicked, this, [profile, done] {
        profile->cookieStore()->deleteAllCookies();
        done->setText(QString::fromUtf16(u"Cookies已删除。"));
    });
    auto *cache = new QPushButton(QString::fromUtf16(u"删除临时文件和历史记录"), this);
    cache->setObjectName(QStringLiteral("btnClearCache"));
    connect(cache, &QPushButton::clicked, this, [profile, done] {
        profile->clearHttpCache();
        profile->clearAllVisitedLinks();
        done->setText(QString::fromUtf16(u"临时文件和历史记录已删除。"));
    });
    auto *images = new QCheckBox(QString::fromUtf16(u"显示图片"), this);
    images->setObjectName(QStringLiteral("chkImages"));
    images->setChecked(profile->settings()->testAttribute(QWebEngineSettings::AutoLoadImages));
    connect(images, &QCheckBox::toggled, this, [profile](bool on) {
        profile->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, on);
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(cookies);
    layout->addWidget(cache);
    layout->addWidget(images);
    layout->addWidget(done);
    if (!optionsFile.isEmpty())
        layout->addWidget(ConnectionSettings(optionsFile));
    layout->addWidget(buttons);
}

QWidget *InternetOptionsDialog::ConnectionSettings(const QString &optionsFile)
{
    auto *box = new QGroupBox(QString::fromUtf16(u"连接（网页、下载和更新都使用这里的设置）"), this);
    box->setObjectName(QStringLiteral("grpConnection"));
    auto *none = new QRadioButton(QString::fromUtf16(u"不使用代理"), box);
    none->setObjectName(QStringLiteral("rbNoProxy"));
    auto *system = new QRadioButton(QString::fromUtf16(u"使用系统的代理设置（环境变量和桌面设置）"), box);
    system->setObjectName(QStringLiteral("rbSystemProxy"));
    auto *manual = new QRadioButton(QString::fromUtf16(u"手动设置代理"), box);
    manual->setObjectName(QStringLiteral("rbManualProxy"));
    auto *kind = new QComboBox(box);
    kind->setObjectName(QStringLiteral("cbProxyKind"));
    kind->addItem(QStringLiteral("HTTP"), static_cast<int>(ProxyKind::Http));
    kind->addItem(QStringLiteral("HTTPS"), static_cast<int>(ProxyKind::Https));
    kind->addItem(QStringLiteral("SOCKS5"), static_cast<int>(ProxyKind::Socks5));
    auto *host = new QLineEdit(box);
    host->setObjectName(QStringLiteral("edtProxyHost"));
    host->setPlaceholderText(QString::fromUtf16(u"代理服务器地址"));
    host->setMinimumWidth(host->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28); // a company proxy's name whole
    auto *port = new QSpinBox(box);
    port->setObjectName(QStringLiteral("spnProxyPort"));
    port->setRange(0, 65535);
    port->setSpecialValueText(QString::fromUtf16(u"端口"));
    auto *exceptions = new QLineEdit(box);
    exceptions->setObjectName(QStringLiteral("edtProxyExceptions"));
    exceptions->setPlaceholderText(QString::fromUtf16(u"例如 localhost, .intranet.example, 10.0.0.0/8"));
    auto *note = new QLabel(box);
    note->setObjectName(QStringLiteral("lblConnection"));
    note->setWordWrap(true);
    auto *apply = new QPushButton(QString::fromUtf16(u"应用连接设置"), box);
    apply->setObjectName(QStringLiteral("btnApplyConnection"));

    const ProxyChoice current = ReadProxyChoice(optionsFile);
    (current.mode == ProxyMode::None ? none : current.mode == ProxyMode::Manual ? manual : system)->setChecked(true);
    kind->setCurrentIndex(kind->findData(static_cast<int>(current.kind)));
    host->setText(current.host);
    port->setValue(current.port);
    exceptions->setText(current.exceptions.join(QStringLiteral(", ")));
    const auto enable = [=] {
        for (QWidget *w : std::initializer_list<QWidget *>{kind, host, port, exceptions})
            w->setEnabled(manual->isChecked());
    };
    enable();
    connect(manual, &QRadioButton::toggled, box, enable);

    connect(apply, &QPushButton::clicked, box, [=] {
        ProxyChoice choice;
        choice.mode = none->isChecked() ? ProxyMode::None : manual->isChecked() ? ProxyMode::Manual : ProxyMode::System;
        choice.kind = static_cast<ProxyKind>(kind->currentData().toInt());
        choice.host = host->text().trimmed();
        choice.port = port->value();
        choice.exceptions = ParseProxyExceptions(exceptions->text());
        if (choice.mode == ProxyMode::Manual && (choice.host.isEmpty() || choice.port == 0)) {
            note->setText(QString::fromUtf16(u"请填写代理服务器的地址和端口。"));
            return;
        }
        try {
            WriteProxyChoice(optionsFile, choice);
        } catch (const std::exception &) {
            note->setText(QString::fromUtf16(u"连接设置无法保存：数据文件夹中的 SysOption.orv 不能写入。"));
            return;
        }
        ApplyNetworkProfile(optionsFile);
        note->setText(PageProxyFor(choice).supported
                          ? QString::fromUtf16(u"连接设置已保存并生效。")
                          : QString::fromUtf16(u"连接设置已保存。网页无法通过HTTPS代理连接，将直接连接；下载和更新使用该代理。"));
    });

    auto *layout = new QVBoxLayout(box);
    layout->addWidget(none);
    layout->addWidget(system);
    layout->addWidget(manual);
    auto *server = new QHBoxLayout;
    server->addWidget(kind);
    server->addWidget(host, 1);
    server->addWidget(port);
    layout->addLayout(server);
    layout->addWidget(new QLabel(QString::fromUtf16(u"以下地址不使用代理（用逗号分隔）："), box));
    layout->addWidget(exceptions);
    layout->addWidget(note);
    layout->addWidget(apply, 0, Qt::AlignRight);
    return box;
}

} // namespace ov
