#pragma once

#include <QString>

namespace ov {

// A tooltip that shows `text` as it stands. Qt renders any tooltip that looks like markup as markup,
// so text from data files or the server must pass through here.
QString PlainToolTip(const QString &text);

} // namespace ov
