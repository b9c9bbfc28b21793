#pragma once
// Starting Orvane hidden at log-on: a desktop entry "Orvane.desktop" in the user's autostart folder.

#include "platform/DesktopShortcut.h"

#include <QString>

namespace ov {

class AutostartEntry {
public:
    // `folder` is the autostart folder ($XDG_CONFIG_HOME/autostart outside tests).
    explicit AutostartEntry(QString folder);
    static QString DefaultFolder();

    // Creates the folder when it is missing, then tells whether the entry exists.
    bool Exists() const;
    // Writes the entry that starts `launcher` with "-hide"; the folder must exist. Throws on failure.
    void Write(const Launcher &launcher) const;
    // Creates the folder when it is missing, then removes the entry. Throws on failure.
    void Delete() const;

    QString FileName() const;

private:
    QString folder_;
};

} // namespace ov
