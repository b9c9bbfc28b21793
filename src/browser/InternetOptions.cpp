/*
 * Builds a dialog whose controls act directly on the given web engine profile. Two buttons clear
 * the cookies, or the HTTP cache and visited links, and a check box turns automatic image loading
 * on or off. Each change takes effect at once, with no apply step, and a shared label reports the
 * deletion that last finished.
 */
#include "browser/InternetOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace ov {

InternetOptionsDialog::InternetOptionsDialog(QWebEngineProfile *profile, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InternetOptions"));
    setWindowTitle(QString::fromUtf16(u"Internet选项"));
    auto *layout = new QVBoxLayout(this);

    // Starts with no text; both button handlers capture it, so each deletion's message replaces
    // the one before.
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
    // The box shows the profile's current state, and toggled is connected only afterwards, so this
    // initial setChecked writes nothing back.
    images->setChecked(profile->settings()->testAttribute(QWebEngineSettings::AutoLoadImages));
    connect(images, &QCheckBox::toggled, this, [profile](bool on) {
        profile->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, on);
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The single Close button emits rejected, so the dialog always ends through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(cookies);
    layout->addWidget(cache);
    layout->addWidget(images);
    layout->addWidget(done);
    layout->addWidget(buttons);
}

} // namespace ov
