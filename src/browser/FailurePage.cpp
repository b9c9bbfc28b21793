/*
 * Maps a load failure to a heading and builds a standalone HTML page around it; LoadFailurePage
 * takes its heading from LoadFailureText.
 */
#include "browser/FailurePage.h"

namespace ov {

QString LoadFailureText(LoadFailure failure)
{
    switch (failure) {
    case LoadFailure::NoServer: return QString::fromUtf16(u"找不到该网站的服务器");
    case LoadFailure::NoConnection: return QString::fromUtf16(u"无法连接到该网站");
    case LoadFailure::Certificate: return QString::fromUtf16(u"该网站的安全证书有问题，网页未打开");
    // Other leaves the switch and shares the generic heading below with any value outside the
    // enum.
    case LoadFailure::Other: break;
    }
    return QString::fromUtf16(u"网页无法打开");
}

// All four values go into one multi-argument arg call, which fills every placeholder in a single
// pass, so a "%3" inside the url is not replaced by the detail; the retry link points at the
// failed address itself, so clicking it loads that address again.
QString LoadFailurePage(const QString &url, LoadFailure failure, const QString &detail)
{
    // Everything from outside goes in as text, never as markup.
    return QString::fromUtf16(
               u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>无法打开网页</title><style>"
               u"body{font-family:sans-serif;margin:48px;color:#333}"
               u"h1{font-size:20px;font-weight:normal}"
               u".url{color:#666;word-break:break-all}"
               u".detail{color:#999;font-size:12px}"
               u"a.retry{display:inline-block;margin-top:16px;padding:6px 20px;border:1px solid #316AC5;"
               u"border-radius:3px;background:#316AC5;color:white;text-decoration:none}"
               u"</style></head><body><h1>%1</h1><p class=\"url\">%2</p>"
               u"<p>请检查网络连接，或稍后再试。</p><p class=\"detail\">%3</p>"
               u"<a class=\"retry\" id=\"retry\" href=\"%4\">重试</a></body></html>")
        .arg(LoadFailureText(failure).toHtmlEscaped(), url.toHtmlEscaped(), detail.toHtmlEscaped(),
             url.toHtmlEscaped());
}

} // namespace ov
