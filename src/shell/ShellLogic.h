#pragma once
// Start-up and clock rules of the main program that need no window.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ov {

inline constexpr const char16_t *kMainCaption = u"Orvane V1.5 Beta1  -  IT聚合专家";
inline constexpr const char16_t *kTrayHint = u"Orvane V1.5 Beta1 - IT聚合专家";

// True unless one of the parameters, in lower case, is exactly "-hide".
bool IsNormalStart(const QStringList &params);

// "今天是：" + date and time in the system's short-date and long-time forms + two blanks + weekday.
QString ClockText(const QDateTime &now);

} // namespace ov
