#pragma once
// Conditions on a page of the browser engine, for tests that must know the engine has caught up.

#include "support/WaitUntil.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWidget>

#include <memory>

namespace ovtest {

// Until a script run in `page` now has answered. What the page was sent before (a navigation, a script
// address, a request for a window) has reached its renderer by then.
inline bool PageRoundTrip(QWebEnginePage *page)
{
    auto answered = std::make_shared<bool>(false);
    page->runJavaScript(QStringLiteral("0"), [answered](const QVariant &) { *answered = true; });
    return WaitUntil([answered] { return *answered; }, 15000);
}

// Until the page takes input from `surface`: a mouse move sent there reaches the page's script. The
// engine takes input only once it has painted the page.
inline bool PageTakesInput(QWebEnginePage *page, QWidget *surface)
{
    page->runJavaScript(QStringLiteral("window.ovtestMoved = false;"
                                       "document.addEventListener('mousemove', () => { window.ovtestMoved = true; });"));
    auto moved = std::make_shared<bool>(false);
    int step = 0;
    return WaitUntil([&] {
        QTest::mouseMove(surface, QPoint(2 + step % 2, 2));
        ++step;
        page->runJavaScript(QStringLiteral("window.ovtestMoved === true"), [moved](const QVariant &v) { *moved = v.toBool(); });
        return *moved;
    }, 15000);
}

} // namespace ovtest
