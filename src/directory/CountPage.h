#pragma once
// Reading an item total from a listing page, and writing it into an entry's caption.

#include <QByteArray>
#include <QString>

namespace ov {

// What a listing page states: the number after the count marker and before the next "&nbsp;". The
// marker is looked for as GBK bytes and, when absent, as UTF-8 bytes; a page without it reads 0 and
// says so, since that 0 is no reading.
struct PageCount {
    qint32 count = 0;
    bool markerFound = false;
};

// A whole page in memory.
PageCount ReadPage(const QByteArray &page);

// The same reading of a page fed as it arrives, in pieces of any size, holding only a few dozen bytes
// of it: a listing page as large as its cap costs no more memory than a small one.
class CountScanner {
public:
    void Feed(const char *data, qsizetype n);
    // Once the whole page was fed.
    PageCount Result() const { return {gbk_.found ? gbk_.count : utf8_.count, gbk_.found || utf8_.found}; }

private:
    // The number after one encoding's first marker, read character by character.
    struct Reader {
        bool found = false, done = false;
        qint32 count = 0;
        int phase = 0;      // 0 blanks, 1 after a sign, 2 digits
        bool negative = false;
        qint64 value = 0;
        int nbsp = 0;       // characters of "&nbsp;" matched so far
        void Take(const char *data, qsizetype n);
        void Finish(bool valid);
    };
    void Find(Reader &reader, const QByteArray &marker, QByteArrayView fresh);

    Reader gbk_, utf8_;
    QByteArray tail_; // the last bytes fed, where a marker may have begun
};

// Replaces the caption's trailing "(digits)" count; a caption without one is all name and gets
// " (count)". Brackets inside a name stay.
QString NewCaption(const QString &caption, qint32 count);

} // namespace ov
