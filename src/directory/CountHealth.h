#pragma once
// What Orvane knows of each directory entry's count beyond the count itself: the last count that was
// read and when, whether the last reading failed, and the count the user last looked at. It is kept in
// a small file of its own beside the directory, because the directory file is replaced whole by
// downloads and keeps the publisher's schema; entries are known by their row id, which a new
// directory keeps for the same entry.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

namespace ov {

class CountHealth {
public:
    enum class Reading { Good, Failed, MarkerLost };
    struct Entry {
        qint32 lastGood = -1; // -1: never read
        QDateTime lastGoodAt;
        Reading last = Reading::Good;
        qint32 seen = -1; // the count when the user last looked; -1: never
    };

    // `file`: where the store lives; nothing is read or written until Load or Save.
    explicit CountHealth(QString file) : file_(std::move(file)) {}

    // A missing or damaged file gives an empty store: the worst is a lost "+n" mark.
    void Load();
    // Atomic; throws when the file cannot be written.
    void Save() const;

    void Succeeded(qint32 id, qint32 count, const QDateTime &at);
    // The last good count and its time stay.
    void Failed(qint32 id, bool markerLost);
    void Opened(qint32 id);
    // After the directory was exchanged: entries whose row is gone are forgotten.
    void KeepOnly(const std::function<bool(qint32 id)> &listed);

    // The last reading failed, so the count shown is an old one.
    bool IsStale(qint32 id) const;
    QDateTime LastGoodAt(qint32 id) const;
    // How much the count rose since the user last opened the entry.
    qint32 Increase(qint32 id) const;
    const Entry *Find(qint32 id) const;

private:
    QString file_;
    QHash<qint32, Entry> entries_;
};

// The tooltip of a stale entry.
QString StaleTip(const QDateTime &lastGoodAt);
// The mark of an increase: "+12"; nothing for none.
QString IncreaseMark(qint32 increase);

} // namespace ov
