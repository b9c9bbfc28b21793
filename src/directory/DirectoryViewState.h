#pragma once
// How the user left the directory, kept per user across starts: the width of the left region and which
// entries were open. It lives in the user's own configuration folder, not in the data folder, which a
// portable copy shares among the users who start it.

#include "directory/CountRefresh.h"

#include <QList>
#include <QString>

namespace ov {

struct DirectoryViewState {
    int width = 209;
    QList<EntryKey> open = {VistaGroupKey(kVistaArticles), VistaGroupKey(kVistaSoftware)};

    // `file` missing, empty or unreadable gives the defaults; so does a value out of its range.
    static DirectoryViewState Read(const QString &file);
    // Best effort: a file that cannot be written costs only the look at the next start.
    void Write(const QString &file) const;
    // The file of the user running the program: $XDG_CONFIG_HOME/Orvane/DirectoryView.ini.
    static QString UserFile();
};

} // namespace ov
