#pragma once
// Start-up and clock rules of the main program that need no window.

#include "settings/VersionRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ov {

inline constexpr const char16_t *kMainCaption = u"Orvane V1.5 Beta1  -  IT聚合专家";
inline constexpr const char16_t *kTrayHint = u"Orvane V1.5 Beta1 - IT聚合专家";

// True unless one of the parameters, in lower case, is exactly "-hide".
bool IsNormalStart(const QStringList &params);

// "今天是：" + the Chinese short date + the time to the second + two blanks + weekday, whatever the
// process locale: the window is Chinese throughout.
QString ClockText(const QDateTime &now);

// The status bar's word on an update check that failed at `when`, and why.
QString UpdateCheckFailedText(const QDateTime &when, UpdateCause cause);
// The about window's line on the data; `when` is invalid when they were never brought up to date.
QString DataUpToDateText(const QDateTime &when);

// The one notice for writes into the data folder that failed, whichever write found it: said once, and
// followed by one line when the folder takes writes again.
class DataFolderNotice {
public:
    // What to show for a failed write: `text` when no failure stands yet, else nothing.
    QString Failed(const QString &text);
    // What to show once the folder takes writes again: the recovery after a failure told, else nothing.
    // `settingsResaved`: options this run could not write were written now.
    QString Recovered(bool settingsResaved);
    bool Standing() const { return standing_; }

private:
    bool standing_ = false;
};

// When the update chain, which a write into our own folder refused, is tried again: once the data folder
// takes writes, at once the first time, then after each further refusal twice as long after it as the
// time before (1, 2, 4, 8, 16 min), and after six rounds no more in this run. A disk with room for a
// probe but not for the file is not sent a download every few seconds, nor all day. Refusals before the
// retry are one round. Times in ms on any steady clock.
class ChainRetry {
public:
    void Refused(qint64 now);
    bool Pending() const { return pending_; }
    bool Due(qint64 now) const { return pending_ && now >= dueAt_; }
    void Tried() { pending_ = false; }

private:
    bool pending_ = false;
    int refusals_ = 0;
    qint64 dueAt_ = 0;
};

// The exit question of the main window.
inline constexpr const char16_t *kQuitQuestion = u"您确定要退出Orvane？";

// The loading text's dots: every 500 ms one more, back to one after six.
class LoadingDots {
public:
    explicit LoadingDots(QString base) : base_(base), text_(std::move(base)) {}
    void Tick();
    // Takes effect the next time the cycle starts over.
    void SetBase(QString base) { base_ = std::move(base); }
    const QString &Text() const { return text_; }

private:
    QString base_, text_;
    int counter_ = 0;
};

} // namespace ov
