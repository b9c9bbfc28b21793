#pragma once

#include <QDialog>

class QWebEngineProfile;

namespace ov {

// The browser engine's own settings: clear cookies, clear cache and history, load images or not; and
// the connection: the network profile every transfer, page and OrvaneUpdate follow, kept in
// `optionsFile` (none: the connection part is not shown).
class InternetOptionsDialog : public QDialog {
    Q_OBJECT
public:
    InternetOptionsDialog(QWebEngineProfile *profile, const QString &optionsFile, QWidget *parent);

private:
    QWidget *ConnectionSettings(const QString &optionsFile);
};

} // namespace ov
