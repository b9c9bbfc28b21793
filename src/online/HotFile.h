#pragma once
// The featured articles and programs scraped from the saved home page "HotFile.tbk", and the popup's
// slide. All text is GBK bytes, compared byte for byte.

#include <QByteArray>

#include <vector>

namespace ov {

struct THotArticleList {
    QByteArray Title;
    QByteArray URL;
};

struct THotSoftList {
    QByteArray Title;
    QByteArray URL;
};

// The file's lines joined with CR LF, as the scan expects them.
QByteArray HotFileText(const QByteArray &file);

// The nine programs (the first is never shown) and the eight articles of the page; every address gets
// `sitePrefix` in front of it.
std::vector<THotSoftList> ScanSoftware(const QByteArray &page, const QByteArray &sitePrefix);
std::vector<THotArticleList> ScanArticles(const QByteArray &page, const QByteArray &sitePrefix);

// A title longer than 18 bytes: its first 18 bytes, cut before a double-byte character rather than
// through it, and "...".
QByteArray ShortenTitle(const QByteArray &title);

// The popup's vertical slide, one step per 40 ms tick.
struct Slide {
    int top = 0;
    int step = 2;
    int targetTop = 0;
    bool showing = true;
    bool running = false; // the timer
    bool hidden = false;

    // Starts below the bottom edge of the screen's available area (above any panel there) and rests 12
    // pixels above it.
    static Slide In(int bottomEdge, int height);
    // Reverses at once, the step starting again at 2.
    void Out(int bottomEdge);
    void Tick();
};

} // namespace ov
